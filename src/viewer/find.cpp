// Finding bytes or text in either file, forward or backward.
#include "find.h"

#include "prompt.h"
#include "viewer.h"

#include <algorithm>
#include <cstring>

std::optional<std::vector<uint8_t>> parse_pattern(std::string_view text, int mode) {
    std::vector<uint8_t> bytes;
    if (mode == MODE_ASCII) {
        bytes.assign(text.begin(), text.end());
    } else {
        int high = -1; // the first digit of a pair, while the second is awaited
        for (const char c : text) {
            if (c == ' ') {
                continue;
            }
            int d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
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
    if (bytes.empty() || bytes.size() > PATTERN_LIMIT) {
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

search_result find_pattern(const pair_source &source, uint64_t top_offset, bool forward,
                           const std::vector<uint8_t> &pattern, size_t chunk,
                           const search_progress &progress) {
    const size_t m = pattern.size();
    pair_reader r(source, chunk + m - 1);
    const uint64_t end = r.end();
    if (m == 0 || end < m) {
        return {search_outcome::none, top_offset};
    }
    // Matches start at most at end - m; forward from top_offset + 1, backward below top_offset.
    const uint64_t last_start = end - m;
    const uint64_t first = forward ? top_offset + 1 : 0;
    const uint64_t limit = forward ? last_start + 1 : std::min(top_offset, last_start + 1);
    if (forward && (top_offset >= last_start)) {
        return {search_outcome::none, top_offset};
    }
    const uint64_t total = limit > first ? limit - first : 0;
    uint64_t done = 0;
    while (done < total) {
        if (progress && !progress(done, total)) {
            return {search_outcome::cancelled, top_offset};
        }
        // A window of match starts [lo, hi), with the m - 1 bytes after it.
        const uint64_t n = std::min<uint64_t>(chunk, total - done);
        const uint64_t lo = forward ? first + done : limit - done - n;
        const uint64_t hi = lo + n;
        r.load(lo, hi + m - 1);
        const size_t length = static_cast<size_t>(n) + m - 1;
        const index_range in_a = match_starts(r.span_a, lo, length, m);
        const index_range in_b = match_starts(r.span_b, lo, length, m);
        // Where both sides are the same over the window, one search serves both.
        const bool same =
            in_a.lo == in_b.lo && in_a.hi == in_b.hi && in_a.lo < in_a.hi &&
            memcmp(r.a.get() + in_a.lo, r.b.get() + in_a.lo, in_a.hi - in_a.lo + m - 1) == 0;
        size_t a;
        size_t b;
        if (forward) {
            a = first_match(r.a.get(), in_a, pattern);
            b = same ? in_b.hi : first_match(r.b.get(), in_b, pattern);
            a = a < in_a.hi ? a : SIZE_MAX;
            b = b < in_b.hi ? b : SIZE_MAX;
            if (std::min(a, b) != SIZE_MAX) {
                return {search_outcome::found, lo + std::min(a, b)};
            }
        } else {
            a = last_match(r.a.get(), in_a, pattern);
            b = same ? in_b.hi : last_match(r.b.get(), in_b, pattern);
            const bool has_a = a < in_a.hi;
            const bool has_b = b < in_b.hi;
            if (has_a || has_b) {
                const size_t best = has_a && has_b ? std::max(a, b) : (has_a ? a : b);
                return {search_outcome::found, lo + best};
            }
        }
        done += n;
    }
    return {search_outcome::none, top_offset};
}
