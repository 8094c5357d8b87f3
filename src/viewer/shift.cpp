// Lining up shifted data: the shift's rules and the search behind "a".
#include "shift.h"

#include "go_to.h"
#include "keys.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <curses.h>

int64_t moved_shift(int64_t shift, int64_t delta) {
    if (delta > 0 && shift > INT64_MAX - delta) {
        return INT64_MAX;
    }
    if (delta < 0 && shift < INT64_MIN - delta) {
        return INT64_MIN;
    }
    return shift + delta;
}

std::string shift_label(int64_t shift) {
    if (shift == 0) {
        return "";
    }
    const uint64_t magnitude =
        shift < 0 ? 0 - static_cast<uint64_t>(shift) : static_cast<uint64_t>(shift);
    char text[32];
    snprintf(text, sizeof text, " %c0x%" PRIx64, shift < 0 ? '-' : '+', magnitude);
    return text;
}

std::optional<int64_t> nearest_shift(int64_t current, const std::vector<int64_t> &candidates) {
    std::optional<int64_t> best;
    const auto distance = [&](int64_t s) {
        return s > current ? static_cast<uint64_t>(s) - static_cast<uint64_t>(current)
                           : static_cast<uint64_t>(current) - static_cast<uint64_t>(s);
    };
    for (int64_t s : candidates) {
        if (s == current) {
            continue;
        }
        if (!best || distance(s) < distance(*best) ||
            (distance(s) == distance(*best) && s > *best)) {
            best = s;
        }
    }
    return best;
}

namespace {

// Up to `n` bytes of a file from an offset, none at or past `known_end`
// (where the file is known to stop delivering), into `into`; how many came.
size_t read_before(int fd, uint8_t *into, size_t n, uint64_t offset, uint64_t known_end) {
    if (offset >= known_end) {
        return 0;
    }
    return pread_full(fd, into, static_cast<size_t>(std::min<uint64_t>(n, known_end - offset)),
                      offset);
}

// Every offset in [from, from + n) of the file at which `window` starts, as
// read from the file now; a match may run to the end of what the file holds.
std::vector<uint64_t> matches_in(int fd, uint64_t known_end, uint64_t from, size_t n,
                                 const std::vector<uint8_t> &window) {
    std::vector<uint8_t> bytes(n + window.size());
    const size_t got = read_before(fd, bytes.data(), bytes.size(), from, known_end);
    std::vector<uint64_t> found;
    const uint8_t *base = bytes.data();
    for (size_t at = 0; at + window.size() <= got;) {
        const void *hit = memmem(base + at, got - at, window.data(), window.size());
        if (hit == nullptr) {
            break;
        }
        const auto i = static_cast<size_t>(static_cast<const uint8_t *>(hit) - base);
        if (i >= n) {
            break;
        }
        found.push_back(from + i);
        at = i + 1;
    }
    return found;
}

// Up to ALIGN_WINDOW bytes of a file from an offset.
std::vector<uint8_t> window_at(int fd, uint64_t known_end, uint64_t offset) {
    std::vector<uint8_t> window(ALIGN_WINDOW);
    window.resize(read_before(fd, window.data(), window.size(), offset, known_end));
    return window;
}

} // namespace

std::optional<int64_t> find_alignment(const pair_source &source, uint64_t d) {
    const int64_t c = source.shift;
    const known_ends ends = source.ends != nullptr ? *source.ends : known_ends{};
    if (d > static_cast<uint64_t>(INT64_MAX - 2 * ALIGN_RANGE)) {
        return std::nullopt;
    }
    const auto at = static_cast<int64_t>(d);
    std::vector<int64_t> candidates;
    // B has bytes inserted: A's bytes from d stand in B at d + s.
    const std::vector<uint8_t> from_a = window_at(source.fd_a, ends.a, d);
    if (!from_a.empty()) {
        const int64_t lo = std::max<int64_t>(0, moved_shift(at + c, -ALIGN_RANGE));
        const int64_t hi = moved_shift(at + c, ALIGN_RANGE);
        if (hi >= lo) {
            for (uint64_t q : matches_in(source.fd_b, ends.b, static_cast<uint64_t>(lo),
                                         static_cast<size_t>(hi - lo + 1), from_a)) {
                candidates.push_back(static_cast<int64_t>(q) - at);
            }
        }
    }
    // B lacks bytes that A has: B's bytes beside d (at d + c) stand in A at d + c - s.
    const int64_t beside = at + c;
    if (beside >= 0) {
        const std::vector<uint8_t> from_b =
            window_at(source.fd_b, ends.b, static_cast<uint64_t>(beside));
        if (!from_b.empty()) {
            const int64_t lo = std::max<int64_t>(0, at - ALIGN_RANGE);
            const int64_t hi = at + ALIGN_RANGE;
            for (uint64_t q : matches_in(source.fd_a, ends.a, static_cast<uint64_t>(lo),
                                         static_cast<size_t>(hi - lo + 1), from_b)) {
                candidates.push_back(beside - static_cast<int64_t>(q));
            }
        }
    }
    return nearest_shift(c, candidates);
}

// ---- the keys --------------------------------------------------------------------

void set_extent_for_shift(viewer_state &state) {
    const uint64_t before = state.max_size;
    state.max_size = compared_extent(state.side_a->size, state.side_b->size, state.shift);
    // An offset left beyond a shrunken extent would show nothing, and the
    // scroll keys could not bring it back.
    if (state.max_size < before) {
        state.top_offset =
            clamp_to_scrolling(state.top_offset, row_geometry(state).column_units, state.max_size);
    }
}

bool is_shift_key(int key) {
    return key == ']' || key == '[' || key == '}' || key == '{' || key == '=';
}

void apply_shift_key(viewer_state &state, int key) {
    const int64_t row = row_geometry(state).bytes_per_row;
    switch (key) {
    case ']':
        state.shift = moved_shift(state.shift, 1);
        break;
    case '[':
        state.shift = moved_shift(state.shift, -1);
        break;
    case '}':
        state.shift = moved_shift(state.shift, std::max<int64_t>(row, 1));
        break;
    case '{':
        state.shift = moved_shift(state.shift, -std::max<int64_t>(row, 1));
        break;
    default:
        state.shift = 0;
        break;
    }
    set_extent_for_shift(state);
}

after_key change_shift(viewer_state &state, loop_context &, const queued_key &q) {
    const int64_t before = state.shift;
    apply_shift_key(state, q.key);
    return state.shift == before ? after_key::redraw : after_key::rebuild;
}

after_key align_here(viewer_state &state, loop_context &loop, const queued_key &) {
    const uint64_t top = state.top_offset;
    const search_result d = run_search(state, loop, [&](const search_progress &progress) {
        return first_difference(source_of(state), top, SEARCH_CHUNK, progress);
    });
    if (d.outcome == search_outcome::cancelled) {
        return after_key::redraw;
    }
    const std::optional<int64_t> s = d.outcome == search_outcome::found
                                         ? find_alignment(source_of(state), d.offset)
                                         : std::nullopt;
    if (!s) {
        beep();
        return after_key::redraw;
    }
    state.shift = *s;
    state.top_offset = d.offset;
    set_extent_for_shift(state);
    return after_key::rebuild;
}
