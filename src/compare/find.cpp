// Finding bytes or text in either file, forward or backward.
#include "find.h"

#include "hex_digits.h"
#include "names.h"

#include <algorithm>
#include <cstring>
#include <functional>

std::optional<std::vector<uint8_t>> parse_pattern(std::string_view text, bool hex) {
    std::vector<uint8_t> bytes;
    if (!hex) {
        bytes.assign(text.begin(), text.end());
    } else {
        int high = -1; // the first digit of a pair, while the second is awaited
        for (const char c : text) {
            if (c == ' ') {
                continue;
            }
            const int d = hex_value(c);
            if (d < 0) {
                return std::nullopt;
            }
            if (high < 0) {
                high = d;
            } else {
                bytes.push_back(static_cast<uint8_t>(high << 4 | d));
                high = -1;
            }
        }
        if (high >= 0) {
            return std::nullopt;
        }
    }
    if (bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

namespace {

// Positions of [lo, hi) in a window, as indices into its buffers.
struct index_range {
    size_t lo;
    size_t hi;
};

// Where a side holds every byte of a match that starts at an index: a match
// may start at lo ... hi - m.
index_range match_starts(const side_span &span, uint64_t from, size_t length, size_t m) {
    const uint64_t lo = std::clamp(span.lo, from, from + length);
    const uint64_t hi = std::clamp(span.hi, from, from + length);
    if (hi < lo + m) {
        return {0, 0};
    }
    return {static_cast<size_t>(lo - from), static_cast<size_t>(hi - from) - m + 1};
}

// The first index in [r.lo, r.hi) at which the pattern starts in the buffer;
// r.hi when there is none.
size_t first_match(const uint8_t *buffer, index_range r, const std::vector<uint8_t> &pattern) {
    if (r.lo >= r.hi) {
        return r.hi;
    }
    const size_t m = pattern.size();
    const void *at = memmem(buffer + r.lo, r.hi - r.lo + m - 1, pattern.data(), m);
    return at == nullptr ? r.hi : static_cast<size_t>(static_cast<const uint8_t *>(at) - buffer);
}

// The last index in [r.lo, r.hi) at which the pattern starts; r.hi when none.
size_t last_match(const uint8_t *buffer, index_range r, const std::vector<uint8_t> &pattern) {
    size_t last = r.hi;
    for (size_t at = first_match(buffer, r, pattern); at < r.hi;
         at = first_match(buffer, {at + 1, r.hi}, pattern)) {
        last = at;
    }
    return last;
}

} // namespace

namespace {

// The nearest match start in [lo, hi): the smallest going forward, the
// largest going backward; `progress` hears of the match starts looked at, of
// all there are in [lo, hi).
find_result find_in(pair_reader &r, uint64_t lo, uint64_t hi, bool forward,
                    const std::vector<uint8_t> &pattern, size_t chunk,
                    const task_progress &progress) {
    const size_t m = pattern.size();
    const uint64_t end = r.end();
    if (end < m) {
        return {};
    }
    // Matches start at most at end - m. Each window of match starts is read
    // with the m - 1 bytes after it.
    const uint64_t limit = std::min(hi, end - m + 1);
    find_result found;
    const task_outcome o = walk_windows(
        r, {lo, limit, chunk, m - 1, !forward, window_reads::each_side},
        [&](uint64_t from, uint64_t to) {
            const size_t length = static_cast<size_t>(to - from) + m - 1;
            const index_range in_a = match_starts(r.span_a, from, length, m);
            const index_range in_b = match_starts(r.span_b, from, length, m);
            // Where both sides are the same over the window, one search serves both.
            const bool same =
                in_a.lo == in_b.lo && in_a.hi == in_b.hi && in_a.lo < in_a.hi &&
                memcmp(r.a.get() + in_a.lo, r.b.get() + in_a.lo, in_a.hi - in_a.lo + m - 1) == 0;
            size_t a = forward ? first_match(r.a.get(), in_a, pattern)
                               : last_match(r.a.get(), in_a, pattern);
            size_t b = same      ? a
                       : forward ? first_match(r.b.get(), in_b, pattern)
                                 : last_match(r.b.get(), in_b, pattern);
            const bool has_a = a < in_a.hi;
            const bool has_b = b < in_b.hi;
            if (!has_a && !has_b) {
                return true;
            }
            size_t best = has_a ? a : b;
            if (has_a && has_b) {
                best = forward ? std::min(a, b) : std::max(a, b);
            }
            const int sides =
                (has_a && a == best ? MATCH_IN_A : 0) | (has_b && b == best ? MATCH_IN_B : 0);
            found = {task_outcome::finished, true, from + best, sides};
            return false;
        },
        progress);
    if (o == task_outcome::cancelled) {
        return {task_outcome::cancelled};
    }
    return found;
}

} // namespace

namespace {

// The nearest match from position `start` along spelt-out stretches: each
// file is searched in its own bytes, going round as under a shift, from its
// offset at `start`; the match nearer in positions, the way the search goes,
// wins (both sides when equally near). A match may so lie across a gap of
// the other side.
find_result find_along(const pair_source &source, uint64_t start, bool forward,
                       const std::vector<uint8_t> &pattern, size_t chunk,
                       const task_progress &progress) {
    const std::vector<stretch> &s = *source.b_pairing.stretches;
    const uint64_t positions = position_count(s);
    if (positions > 0) {
        start = std::min(start, positions - 1);
    }
    const position_sides from = sides_at(s, start);
    find_result best;
    uint64_t best_distance = 0;
    for (const bool side_b : {false, true}) {
        // The file as both sides of a pair with itself, both ending where
        // the source knows this file to end.
        const int fd = side_b ? source.fd_b : source.fd_a;
        uint64_t *known = source.ends == nullptr ? nullptr
                          : side_b               ? &source.ends->b
                                                 : &source.ends->a;
        known_ends file_ends;
        if (known != nullptr) {
            file_ends = {*known, *known};
        }
        const find_result r =
            find_pattern({fd, fd, 0, &file_ends}, side_b ? from.b : from.a, forward, pattern, chunk,
                         [&](uint64_t done, uint64_t total) {
                             // Each file is half of the way.
                             return !progress || progress((side_b ? total : 0) + done, 2 * total);
                         });
        if (known != nullptr) {
            *known = std::min({*known, file_ends.a, file_ends.b});
        }
        if (r.outcome == task_outcome::cancelled) {
            return {task_outcome::cancelled};
        }
        if (!r.found) {
            continue;
        }
        const uint64_t p = side_b ? position_of_b(s, r.offset) : position_of_a(s, r.offset);
        const uint64_t distance = forward ? (p >= start ? p - start : p + positions - start)
                                          : (p < start ? start - p : start + positions - p);
        const int side = side_b ? MATCH_IN_B : MATCH_IN_A;
        if (!best.found || distance < best_distance) {
            best = {task_outcome::finished, true, p, side};
            best_distance = distance;
        } else if (distance == best_distance) {
            best.sides |= side;
        }
    }
    if (best.found) {
        best.wrapped = forward ? best.offset < start : best.offset >= start;
    }
    return best;
}

} // namespace

find_result find_pattern(const pair_source &source, uint64_t start, bool forward,
                         const std::vector<uint8_t> &pattern, size_t chunk,
                         const task_progress &progress) {
    if (pattern.empty()) {
        return {};
    }
    if (source.b_pairing.spelt_out()) {
        return find_along(source, start, forward, pattern, chunk, progress);
    }
    // One reader for both parts, so that what the first learns of a file's
    // end holds for the second.
    pair_reader r(source, chunk + pattern.size() - 1);
    const uint64_t end = r.end();
    const uint64_t s = std::min(start, end);
    // Forward: [s, end), then round to [0, s); backward: [0, s) from the
    // top down, then round to [s, end).
    const bool upper_first = forward;
    const uint64_t first_size = upper_first ? end - s : s;
    for (const bool round : {false, true}) {
        const bool upper = upper_first != round;
        const uint64_t before = round ? first_size : 0;
        find_result f = find_in(
            r, upper ? s : 0, upper ? end : s, forward, pattern, chunk,
            [&](uint64_t done, uint64_t) { return !progress || progress(before + done, end); });
        if (f.outcome != task_outcome::finished || f.found) {
            f.wrapped = round;
            return f;
        }
    }
    return {};
}

std::string found_text(int sides, bool wrapped, std::string_view name_a, std::string_view name_b) {
    std::string text = wrapped ? "Search wrapped; found in " : "Found in ";
    if (sides == MATCH_IN_BOTH) {
        text += "both";
    } else {
        text += display_name(base_name(sides == MATCH_IN_A ? name_a : name_b));
    }
    return text;
}
