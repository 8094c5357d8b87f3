// Walking the positions of an alignment: its stretches, regions, rows and
// the map's cells. The pieces themselves come from align_files.cpp.
#include "alignment.h"

#include "diff_index.h"
#include "diff_search.h"
#include "file_reads.h"

#include <algorithm>

// ---- the positions of an alignment ---------------------------------------------

std::vector<stretch> alignment_stretches(const std::vector<piece> &pieces, uint64_t size_a,
                                         uint64_t size_b) {
    std::vector<stretch> out;
    uint64_t position = 0;
    const auto add = [&](uint64_t a, uint64_t b, uint64_t length, stretch_kind kind) {
        if (length > 0) {
            out.push_back({position, a, b, length, kind});
            position += length;
        }
    };
    // A gap: both sides paired as far as both go, the rest of the longer
    // against gaps.
    const auto gap = [&](uint64_t a, uint64_t a_end, uint64_t b, uint64_t b_end) {
        const uint64_t n = std::min(a_end - a, b_end - b);
        add(a, b, n, stretch_kind::paired);
        add(a + n, b + n, a_end - a - n, stretch_kind::a_only);
        add(a + n, b + n, b_end - b - n, stretch_kind::b_only);
    };
    uint64_t a = 0;
    uint64_t b = 0;
    for (const piece &p : pieces) {
        gap(a, p.a, b, p.b);
        add(p.a, p.b, p.length, stretch_kind::paired);
        a = p.a + p.length;
        b = p.b + p.length;
    }
    gap(a, size_a, b, size_b);
    return out;
}

uint64_t position_count(const std::vector<stretch> &stretches) {
    return stretches.empty() ? 0 : stretches.back().position + stretches.back().length;
}

size_t stretch_at(const std::vector<stretch> &stretches, uint64_t position) {
    const auto after =
        std::upper_bound(stretches.begin(), stretches.end(), position,
                         [](uint64_t p, const stretch &s) { return p < s.position; });
    return after == stretches.begin() ? 0 : static_cast<size_t>(after - stretches.begin() - 1);
}

namespace {

// The region being followed through a scan of positions.
struct region_follower {
    const aligned_region_sink &sink;
    bool open = false;
    aligned_region current{};
    uint64_t first = 0; // its first position
    uint64_t last = 0;  // its last differing position
    bool stopped = false;

    // The position p differs; A's and B's bytes of it are [a0, a1) and [b0, b1).
    void differs(uint64_t p, uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) {
        if (open && p - last > REGION_GAP) {
            close();
        }
        if (!open) {
            open = true;
            first = p;
            current = {a0, 0, b0, 0};
        }
        last = p;
        current.a_length = a1 - current.a;
        current.b_length = b1 - current.b;
    }

    // Every position before p is equal from `last` on.
    void equal_until(uint64_t p) {
        if (open && p - last > REGION_GAP) {
            close();
        }
    }

    void close() {
        if (open) {
            open = false;
            stopped = stopped || !sink(current, first, last);
        }
    }
};

} // namespace

namespace {

// How many positions of a loaded window [from, to), from its first on, both
// sides delivered.
size_t held_by_both(const pair_reader &r, uint64_t from, uint64_t to) {
    const side_span both = r.common();
    if (from < both.lo || from >= both.hi) {
        return 0;
    }
    return static_cast<size_t>(std::min(to, both.hi) - from);
}

// The pairing of a paired stretch: B's offsets stand at a shift from A's.
pairing pairing_of(const stretch &s) {
    return static_cast<int64_t>(s.b - s.a);
}

} // namespace

task_outcome scan_aligned_regions(const pair_source &files, const std::vector<stretch> &stretches,
                                  uint64_t from, uint64_t to, const aligned_region_sink &sink,
                                  const task_progress &progress, size_t chunk,
                                  std::pair<int, int> *error) {
    region_follower f{sink};
    to = std::min(to, position_count(stretches));
    if (from >= to) {
        return task_outcome::finished;
    }
    // Each paired stretch is the pair at a shift of its own: one reader,
    // paired anew for each. Both sides are read whole, so that a read error
    // on either is seen.
    pair_reader r(files, chunk);
    for (size_t k = stretch_at(stretches, from); k < stretches.size(); ++k) {
        const stretch &s = stretches[k];
        const uint64_t p0 = std::max(from, s.position);
        const uint64_t p1 = std::min(to, s.position + s.length);
        if (p0 >= p1) {
            break;
        }
        const uint64_t o = p0 - s.position;
        if (s.kind != stretch_kind::paired) {
            // Every position here differs: one region covers them all.
            const bool a_side = s.kind == stretch_kind::a_only;
            const uint64_t a = s.a + (a_side ? o : 0);
            const uint64_t b = s.b + (a_side ? 0 : o);
            f.differs(p0, a, a + (a_side ? 1 : 0), b, b + (a_side ? 0 : 1));
            f.last = p1 - 1;
            f.current.a_length = a + (a_side ? p1 - p0 : 0) - f.current.a;
            f.current.b_length = b + (a_side ? 0 : p1 - p0) - f.current.b;
            if (f.stopped) {
                return task_outcome::finished;
            }
            continue;
        }
        r.pair_again(pairing_of(s));
        bool failed = false;
        const auto visit = [&](uint64_t w, uint64_t w_end) {
            if (r.error_a != 0 || r.error_b != 0) {
                if (error != nullptr) {
                    *error = r.error_a != 0 ? std::pair{0, r.error_a} : std::pair{1, r.error_b};
                }
                failed = true;
                return false;
            }
            const uint8_t *x = r.a.get();
            const uint8_t *y = r.b.get();
            const auto n = static_cast<size_t>(w_end - w);
            const size_t both = held_by_both(r, w, w_end);
            const uint64_t i = w - s.a; // the window's first position in the stretch
            for (size_t j = 0; j < n;) {
                // Equal stretches are the common case: skip them a block at a time.
                if (j < both && x[j] == y[j]) {
                    size_t e = j;
                    while (e + 64 <= both && std::equal(x + e, x + e + 64, y + e)) {
                        e += 64;
                    }
                    while (e < both && x[e] == y[e]) {
                        ++e;
                    }
                    j = e;
                    f.equal_until(s.position + i + j);
                    continue;
                }
                const uint64_t p = s.position + i + j;
                f.differs(p, s.a + i + j, s.a + i + j + 1, s.b + i + j, s.b + i + j + 1);
                // Densely changed bytes are crossed in one tight loop while
                // the region goes on: up to REGION_GAP equal bytes after its last.
                const uint64_t base = s.position + i;
                uint64_t last = p;
                for (++j; j < n && base + j - last <= REGION_GAP; ++j) {
                    if (j >= both || x[j] != y[j]) {
                        last = base + j;
                    }
                }
                f.last = last;
                f.current.a_length = s.a + (last - s.position) + 1 - f.current.a;
                f.current.b_length = s.b + (last - s.position) + 1 - f.current.b;
                if (j < n) {
                    f.close(); // REGION_GAP equal bytes followed its last difference
                }
            }
            return !f.stopped;
        };
        const task_outcome walked = walk_windows(
            r, {s.a + o, s.a + (p1 - s.position), chunk, 0, false, window_reads::each_side}, visit,
            [&](uint64_t done, uint64_t) {
                return !progress || progress(p0 + done - from, to - from);
            });
        if (walked == task_outcome::cancelled) {
            return walked;
        }
        if (failed) {
            return task_outcome::failed;
        }
        if (f.stopped) {
            return task_outcome::finished;
        }
    }
    f.close();
    return task_outcome::finished;
}

namespace {

// Where a scan starts that must tell whether a region starts at `first`:
// that depends on the REGION_GAP positions before it.
uint64_t scan_start(uint64_t first) {
    return first >= REGION_GAP ? first - REGION_GAP : 0;
}

} // namespace

search_result next_aligned_region(const pair_source &files, const std::vector<stretch> &stretches,
                                  uint64_t first, size_t chunk, const task_progress &progress) {
    search_result found = nothing_found();
    const task_outcome o = scan_aligned_regions(
        files, stretches, scan_start(first), UINT64_MAX,
        [&](const aligned_region &, uint64_t start, uint64_t) {
            if (start >= first) {
                found = found_at(start);
                return false;
            }
            return true;
        },
        progress, chunk);
    return o == task_outcome::cancelled ? search_cancelled() : found;
}

search_result previous_aligned_region(const pair_source &files,
                                      const std::vector<stretch> &stretches, uint64_t limit,
                                      size_t chunk, const task_progress &progress) {
    return last_start_below(
        limit, chunk,
        [&](uint64_t from, uint64_t hi, const std::function<void(uint64_t)> &seen,
            const task_progress &window_progress) {
            return scan_aligned_regions(
                files, stretches, from, hi,
                [&](const aligned_region &, uint64_t start, uint64_t) {
                    seen(start);
                    return true;
                },
                window_progress, chunk);
        },
        progress);
}

namespace {

// Walks the stretches in order: a stretch where only one side has bytes is
// handed over whole, a paired one in windows of the pair reader, paired anew
// for each stretch (`both` of the `n` positions delivered on both sides).
// False when progress asked to stop.
template <typename one_sided_fn, typename paired_fn>
bool walk_stretches(const pair_source &files, const std::vector<stretch> &stretches,
                    const task_progress &progress, size_t chunk, one_sided_fn one_sided,
                    paired_fn paired) {
    const uint64_t total = position_count(stretches);
    pair_reader r(files, chunk);
    for (const stretch &s : stretches) {
        if (s.kind != stretch_kind::paired) {
            one_sided(s);
            continue;
        }
        r.pair_again(pairing_of(s));
        const task_outcome walked = walk_windows(
            r, {s.a, s.a + s.length, chunk},
            [&](uint64_t w, uint64_t w_end) {
                paired(s.position + (w - s.a), r.a.get(), r.b.get(), static_cast<size_t>(w_end - w),
                       held_by_both(r, w, w_end));
                return true;
            },
            [&](uint64_t done, uint64_t) {
                return !progress || progress(s.position + done, total);
            });
        if (walked == task_outcome::cancelled) {
            return false;
        }
    }
    return true;
}

// How many of n positions differ, where both sides delivered `both` of them.
uint64_t differing(const uint8_t *x, const uint8_t *y, size_t n, size_t both) {
    uint64_t changed = n - both;
    for (size_t j = 0; j < both; ++j) {
        changed += x[j] != y[j] ? 1u : 0u;
    }
    return changed;
}

} // namespace

task_result<alignment_counts> count_alignment(const pair_source &files,
                                              const std::vector<piece> &pieces,
                                              const std::vector<stretch> &stretches,
                                              const task_progress &progress, size_t chunk) {
    alignment_counts counts;
    counts.pieces = pieces.size();
    const bool whole = walk_stretches(
        files, stretches, progress, chunk,
        [&](const stretch &s) {
            (s.kind == stretch_kind::a_only ? counts.removed : counts.inserted) += s.length;
        },
        [&](uint64_t, const uint8_t *x, const uint8_t *y, size_t n, size_t both) {
            counts.changed += differing(x, y, n, both);
        });
    if (!whole) {
        return {task_outcome::cancelled};
    }
    return {task_outcome::finished, counts};
}

position_sides sides_at(const std::vector<stretch> &stretches, uint64_t position) {
    if (stretches.empty()) {
        return {false, 0, false, 0};
    }
    const stretch &s = stretches[stretch_at(stretches, position)];
    if (position >= s.position + s.length) {
        // Past the end: both sides' next bytes would follow their last.
        const bool a_side = s.kind != stretch_kind::b_only;
        const bool b_side = s.kind != stretch_kind::a_only;
        return {false, s.a + (a_side ? s.length : 0), false, s.b + (b_side ? s.length : 0)};
    }
    const uint64_t o = position - s.position;
    switch (s.kind) {
    case stretch_kind::paired:
        return {true, s.a + o, true, s.b + o};
    case stretch_kind::a_only:
        return {true, s.a + o, false, s.b};
    case stretch_kind::b_only:
        break;
    }
    return {false, s.a, true, s.b + o};
}

namespace {

// The position of one side's byte at an offset: the last stretch that
// starts at or before it on that side holds it, if any does.
uint64_t position_of(const std::vector<stretch> &stretches, uint64_t offset, bool side_b) {
    const auto start = [&](const stretch &s) { return side_b ? s.b : s.a; };
    const stretch_kind other = side_b ? stretch_kind::a_only : stretch_kind::b_only;
    auto after = std::upper_bound(stretches.begin(), stretches.end(), offset,
                                  [&](uint64_t o, const stretch &s) { return o < start(s); });
    while (after != stretches.begin()) {
        const stretch &s = *--after;
        if (s.kind == other) {
            continue; // holds none of this side's bytes
        }
        if (offset < start(s) + s.length) {
            return s.position + (offset - start(s));
        }
        break;
    }
    return position_count(stretches);
}

} // namespace

uint64_t position_of_a(const std::vector<stretch> &stretches, uint64_t offset) {
    return position_of(stretches, offset, false);
}

uint64_t position_of_b(const std::vector<stretch> &stretches, uint64_t offset) {
    return position_of(stretches, offset, true);
}

// Read side by side, stretch by stretch: a row crosses stretches where one
// side alone has bytes, and a pair reader would read the other side there too.
position_bytes read_positions(const pair_source &files, const std::vector<stretch> &stretches,
                              uint64_t from, size_t n) {
    position_bytes out;
    out.sides.reserve(n);
    out.a.assign(n, 0);
    out.b.assign(n, 0);
    const uint64_t end = std::min(from + n, position_count(stretches));
    for (size_t k = stretch_at(stretches, from); k < stretches.size(); ++k) {
        const stretch &s = stretches[k];
        const uint64_t p0 = std::max(from, s.position);
        const uint64_t p1 = std::min(end, s.position + s.length);
        if (p0 >= p1) {
            break;
        }
        const uint64_t o = p0 - s.position;
        const auto m = static_cast<size_t>(p1 - p0);
        const auto at = static_cast<size_t>(p0 - from);
        size_t got_a = 0;
        size_t got_b = 0;
        if (s.kind != stretch_kind::b_only) {
            got_a = read_side_at(files, false, out.a.data() + at, m, s.a + o);
        }
        if (s.kind != stretch_kind::a_only) {
            got_b = read_side_at(files, true, out.b.data() + at, m, s.b + o);
        }
        for (size_t i = 0; i < m; ++i) {
            position_sides here = sides_at(stretches, p0 + i);
            // A byte that was not delivered is not there.
            here.has_a = here.has_a && i < got_a;
            here.has_b = here.has_b && i < got_b;
            out.sides.push_back(here);
        }
    }
    // Past the last position neither side has a byte.
    while (out.sides.size() < n) {
        position_sides past = sides_at(stretches, from + out.sides.size());
        past.has_a = past.has_b = false;
        out.sides.push_back(past);
    }
    return out;
}

task_result<std::vector<uint8_t>> aligned_cell_states(const pair_source &files,
                                                      const std::vector<stretch> &stretches,
                                                      int cell_count, uint64_t cell_size,
                                                      uint64_t long_cells, alignment_counts &counts,
                                                      const task_progress &progress, size_t chunk) {
    const auto cells = static_cast<size_t>(cell_count);
    const uint64_t total = position_count(stretches);
    const uint64_t long_span = long_cells * (cell_size + 1);
    const auto cell_of = [&](uint64_t p) -> size_t {
        if (p < long_span) {
            return static_cast<size_t>(p / (cell_size + 1));
        }
        if (cell_size == 0) {
            return static_cast<size_t>(long_cells);
        }
        return std::min(static_cast<size_t>(long_cells + (p - long_span) / cell_size), cells - 1);
    };
    std::vector<uint8_t> states(cells, CELL_NO_DATA);
    for (size_t k = 0; k < cells && (cell_size > 0 || k < long_cells); ++k) {
        states[k] = CELL_SAME;
    }
    const auto mark = [&](uint64_t p0, uint64_t p1) { // positions [p0, p1) differ
        for (size_t k = cell_of(p0), last = cell_of(p1 - 1); k <= last; ++k) {
            states[k] = CELL_DIFFERENT;
        }
    };
    counts.changed = counts.inserted = counts.removed = 0;
    const auto one_sided = [&](const stretch &s) {
        (s.kind == stretch_kind::a_only ? counts.removed : counts.inserted) += s.length;
        mark(s.position, s.position + s.length);
    };
    const auto paired = [&](uint64_t from, const uint8_t *x, const uint8_t *y, size_t n,
                            size_t both) {
        const uint64_t changed = differing(x, y, n, both);
        if (changed == 0) {
            return;
        }
        counts.changed += changed;
        for (size_t j = 0; j < n; ++j) {
            if (j >= both || x[j] != y[j]) {
                const uint64_t p = from + j;
                const size_t k = cell_of(p);
                states[k] = CELL_DIFFERENT;
                // The rest of this cell need not be looked at.
                const uint64_t next =
                    k + 1 < cells
                        ? (k + 1 < long_cells ? (k + 1) * (cell_size + 1)
                                              : long_span + (k + 1 - long_cells) * cell_size)
                        : total;
                if (next > p + 1) {
                    j += static_cast<size_t>(std::min<uint64_t>(next - p - 1, n - j - 1));
                }
            }
        }
    };
    if (!walk_stretches(files, stretches, progress, chunk, one_sided, paired)) {
        return {task_outcome::cancelled};
    }
    return {task_outcome::finished, std::move(states)};
}
