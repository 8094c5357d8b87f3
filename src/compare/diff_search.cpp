// Regions of differences, and the searches for the next and the previous
// one, read from the files as they are now.
#include "diff_search.h"

#include "offsets.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Index of the first position in [0, n) where the buffers differ; n when none.
size_t first_differing(const uint8_t *a, const uint8_t *b, size_t n) {
    // Equal stretches are the common case: skip them a block at a time.
    size_t i = 0;
    while (i + 4096 <= n && memcmp(a + i, b + i, 4096) == 0) {
        i += 4096;
    }
    while (i + 64 <= n && memcmp(a + i, b + i, 64) == 0) {
        i += 64;
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// The region being followed through a scan, and where its events go.
struct region_tracker {
    const region_sink &sink;
    bool open = false;
    region current{0, 0};
    bool stopped = false;

    void start(uint64_t p) {
        open = true;
        current = {p, p};
        stopped = stopped || !sink(current, false);
    }

    void close() {
        if (open) {
            open = false;
            stopped = stopped || !sink(current, true);
        }
    }

    // Positions [p, e) all differ (one side alone has bytes there): they
    // continue the open region when they come within REGION_GAP of its last
    // difference, and start one otherwise.
    void all_differ(uint64_t p, uint64_t e) {
        if (open && p - current.last > REGION_GAP) {
            close();
        }
        if (!open && !stopped) {
            start(p);
        }
        current.last = e - 1;
    }
};

// Follows differing offsets over [p, e), where both sides hold every
// position; a[i] and b[i] hold the bytes of position base + i.
void scan_common(region_tracker &t, const uint8_t *a, const uint8_t *b, uint64_t base, uint64_t p,
                 uint64_t e) {
    while (p < e && !t.stopped) {
        if (t.open) {
            // The region goes on if another offset differs within REGION_GAP
            // of its last one; the highest such offset is taken at once,
            // which crosses densely changed data in long strides.
            const uint64_t reach = t.current.last + REGION_GAP + 1;
            const uint64_t hi = std::min(e, reach);
            for (uint64_t q = hi; q > p;) {
                --q;
                if (a[q - base] != b[q - base]) {
                    t.current.last = q;
                    break;
                }
            }
            p = hi;
            if (t.current.last + REGION_GAP + 1 == reach && hi == reach) {
                t.close(); // REGION_GAP equal offsets after its last difference
            }
        } else {
            const auto at = static_cast<size_t>(p - base);
            const size_t i = first_differing(a + at, b + at, static_cast<size_t>(e - p));
            if (i == e - p) {
                return;
            }
            t.start(p + i);
            p += i + 1;
        }
    }
}

} // namespace

task_outcome scan_regions(pair_reader &r, uint64_t from, uint64_t to, const region_sink &sink,
                          const task_progress &progress) {
    region_tracker t{sink};
    const task_outcome outcome = walk_windows(
        r, {from, to, r.capacity},
        [&](uint64_t lo, uint64_t hi) {
            for (uint64_t p = lo; p < hi && !t.stopped;) {
                const window_part part = part_at(r, p, hi);
                if (part.kind == part_kind::both) {
                    scan_common(t, r.a.get(), r.b.get(), r.from, p, part.end);
                } else if (part.kind == part_kind::one_side) {
                    t.all_differ(p, part.end);
                } else {
                    t.close();
                }
                p = part.end;
            }
            return !t.stopped;
        },
        progress);
    if (outcome == task_outcome::cancelled) {
        return outcome;
    }
    if (!t.stopped) {
        t.close();
    }
    return task_outcome::finished;
}

namespace {

// Bytes of one stream read and not yet compared: buffer[at, at + have) holds
// the stream's bytes from the scan's position on.
struct stream_window {
    std::vector<uint8_t> buffer;
    size_t at = 0;
    size_t have = 0;

    // Reads what the stream has ready (a byte at least, unless it has ended)
    // after the bytes held; at its end or on a read error, records where it
    // ended (`position` is the scan's position) and why.
    void read_more(int fd, uint64_t position, uint64_t &end, int &error) {
        if (at + have == buffer.size()) {
            memmove(buffer.data(), buffer.data() + at, have);
            at = 0;
        }
        for (;;) {
            const ssize_t n = read(fd, buffer.data() + at + have, buffer.size() - at - have);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n > 0) {
                have += static_cast<size_t>(n);
                return;
            }
            error = n < 0 ? errno : 0;
            end = position + have;
            return;
        }
    }

    void drop(size_t n) {
        n = std::min(n, have);
        at += n;
        have -= n;
        if (have == 0) {
            at = 0;
        }
    }
};

} // namespace

task_outcome scan_stream_regions(stream_pair &s, size_t chunk, const region_sink &sink,
                                 const task_progress &progress) {
    region_tracker t{sink};
    stream_window a{std::vector<uint8_t>(chunk)};
    stream_window b{std::vector<uint8_t>(chunk)};
    const auto going = [](uint64_t end) { return end == STREAM_GOING; };
    uint64_t p = 0;
    while (!t.stopped) {
        if (progress && !progress(p, 0)) {
            return task_outcome::cancelled;
        }
        // A file beside a stream that has ended: its size tells the rest of
        // its tail, which need not be read.
        const auto told_by_size = [&](uint64_t size, uint64_t end, uint64_t other_end) {
            return size != STREAM_GOING && going(end) && !going(other_end);
        };
        // The side behind is read (both when level), so that neither runs
        // ahead by more than a buffer.
        if (going(s.end_a) && !told_by_size(s.size_a, s.end_a, s.end_b) && a.have < chunk &&
            (a.have <= b.have || !going(s.end_b))) {
            a.read_more(s.fd_a, p, s.end_a, s.error_a);
        }
        if (going(s.end_b) && !told_by_size(s.size_b, s.end_b, s.end_a) && b.have < chunk &&
            (b.have <= a.have || !going(s.end_a))) {
            b.read_more(s.fd_b, p, s.end_b, s.error_b);
        }
        if (!going(s.end_a) && !going(s.end_b) && a.have == 0 && b.have == 0) {
            break;
        }
        const size_t both = std::min(a.have, b.have);
        if (both > 0) {
            scan_common(t, a.buffer.data() + a.at, b.buffer.data() + b.at, p, p, p + both);
        }
        // Past the end of one side, every one of the other's bytes differs.
        uint64_t beyond = p + both;
        const bool a_told = told_by_size(s.size_a, s.end_a, s.end_b);
        const bool b_told = told_by_size(s.size_b, s.end_b, s.end_a);
        if (!going(s.end_b)) {
            beyond = std::max({beyond, p + a.have, a_told ? s.size_a : 0});
        }
        if (!going(s.end_a)) {
            beyond = std::max({beyond, p + b.have, b_told ? s.size_b : 0});
        }
        if (beyond > p + both && !t.stopped) {
            t.all_differ(p + both, beyond);
        }
        if (a_told) {
            s.end_a = beyond;
        }
        if (b_told) {
            s.end_b = beyond;
        }
        const uint64_t used = beyond - p;
        a.drop(static_cast<size_t>(std::min<uint64_t>(used, a.have)));
        b.drop(static_cast<size_t>(std::min<uint64_t>(used, b.have)));
        p = beyond;
    }
    if (!t.stopped) {
        t.close();
    }
    return task_outcome::finished;
}

namespace {

// The first region start at or after `first`, scanning from `from` (at most
// `first`): what lies before `from` is not looked at.
search_result first_start(const pair_source &source, uint64_t from, uint64_t first, size_t chunk,
                          const task_progress &progress) {
    pair_reader r(source, chunk);
    const uint64_t end = r.end();
    search_result result = nothing_found();
    if (first >= end) {
        return result;
    }
    const task_outcome o = scan_regions(
        r, from, end,
        [&](const region &g, bool ended) {
            if (!ended && g.start >= first) {
                result = found_at(g.start);
                return false;
            }
            return true;
        },
        progress);
    return o == task_outcome::cancelled ? search_cancelled() : result;
}

} // namespace

search_result next_region(const pair_source &source, uint64_t first, size_t chunk,
                          const task_progress &progress) {
    // Whether a region starts at `first` depends on the offsets just before it.
    const uint64_t from = first >= REGION_GAP ? first - REGION_GAP : 0;
    return first_start(source, from, first, chunk, progress);
}

search_result last_start_below(uint64_t end, uint64_t chunk, const start_scan &scan,
                               const task_progress &progress) {
    for (uint64_t hi = end; hi > 0;) {
        const uint64_t lo = hi > chunk ? hi - chunk : 0;
        bool found = false;
        uint64_t best = 0;
        const task_outcome o = scan(
            lo >= REGION_GAP ? lo - REGION_GAP : 0, hi,
            [&](uint64_t start) {
                if (start >= lo && start < hi) {
                    found = true;
                    best = start;
                }
            },
            [&](uint64_t, uint64_t) { return !progress || progress(end - hi, end); });
        if (o == task_outcome::cancelled) {
            return search_cancelled();
        }
        if (found) {
            return found_at(best);
        }
        hi = lo;
    }
    return nothing_found();
}

search_result previous_region(const pair_source &source, uint64_t limit, size_t chunk,
                              const task_progress &progress) {
    pair_reader r(source, chunk + REGION_GAP);
    return last_start_below(
        std::min(limit, r.end()), chunk,
        [&](uint64_t from, uint64_t hi, const std::function<void(uint64_t)> &seen,
            const task_progress &window_progress) {
            return scan_regions(
                r, from, hi,
                [&](const region &g, bool ended) {
                    if (!ended) {
                        seen(g.start);
                    }
                    return true;
                },
                window_progress);
        },
        progress);
}

search_result first_difference(const pair_source &source, uint64_t from, size_t chunk,
                               const task_progress &progress) {
    // Scanned from `from` itself, with nothing before it looked at, the
    // first region that starts is the first offset that differs.
    return first_start(source, from, from, chunk, progress);
}
