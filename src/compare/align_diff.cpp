// An exact byte-level alignment of two small stretches: the greedy
// shortest edit script (O((n + m) d) time for d differences), bounded in the
// differences it looks for, then cleaned of equal bytes paired by chance.
#include "align_stages.h"

#include <algorithm>
#include <cstring>

namespace {

// The equal stretches of a shortest edit script of x[0, n) into y[0, m)
// (neither empty), appended to `out` with `base` added to both offsets.
bool shortest_script(const uint8_t *x, int n, const uint8_t *y, int m, int max_edits, uint64_t base,
                     std::vector<equal_run> &out) {
    const int most = std::min(max_edits, n + m);
    const int off = most + 1;
    // v[off + k]: the furthest x reached on diagonal k = x - y, or -1.
    std::vector<int> v(static_cast<size_t>(2 * most + 3), -1);
    // Each step's v over k in [-d, d] (every other k), kept to trace the way back.
    std::vector<int> trace;
    std::vector<size_t> row(static_cast<size_t>(most) + 1);
    v[static_cast<size_t>(off + 1)] = 0;
    // From the row of step d - 1, where diagonal k was reached from, as in the
    // forward pass: the x before the step and whether it went down (a byte of y).
    const auto from = [&](const int *prev, int d, int k, bool &down) {
        const auto at = [&](int kk) {
            return kk < -(d - 1) || kk > d - 1 ? -1 : prev[(kk + d - 1) / 2];
        };
        const int below = at(k + 1);
        const int left = at(k - 1);
        int x0 = -1;
        down = false;
        if (below >= 0 && below - k <= m) {
            x0 = below;
            down = true;
        }
        if (left >= 0 && left + 1 <= n && left + 1 > x0) {
            x0 = left + 1;
            down = false;
        }
        return down ? below : left;
    };
    for (int d = 0; d <= most; ++d) {
        row[static_cast<size_t>(d)] = trace.size();
        for (int k = -d; k <= d; k += 2) {
            int x0 = -1;
            const int below = v[static_cast<size_t>(off + k + 1)];
            const int left = v[static_cast<size_t>(off + k - 1)];
            if (below >= 0 && below - k <= m) {
                x0 = below;
            }
            if (left >= 0 && left + 1 <= n && left + 1 > x0) {
                x0 = left + 1;
            }
            int xx = x0;
            if (xx >= 0) {
                int yy = xx - k;
                while (xx < n && yy < m && x[xx] == y[yy]) {
                    ++xx;
                    ++yy;
                }
            }
            v[static_cast<size_t>(off + k)] = xx;
            trace.push_back(xx);
            if (xx != n || xx - k != m) {
                continue;
            }
            // Found: back from (n, m) to (0, 0), one step at a time.
            std::vector<equal_run> found;
            int cx = n;
            int cy = m;
            for (int s = d; s > 0; --s) {
                const int ck = cx - cy;
                bool down = false;
                const int px = from(trace.data() + row[static_cast<size_t>(s - 1)], s, ck, down);
                const int sx = down ? px : px + 1;
                if (cx > sx) {
                    found.push_back({base + static_cast<uint64_t>(sx),
                                     base + static_cast<uint64_t>(sx - ck),
                                     static_cast<uint64_t>(cx - sx)});
                }
                cx = px;
                cy = down ? px - ck - 1 : px - ck + 1;
            }
            if (cx > 0) {
                found.push_back({base, base, static_cast<uint64_t>(cx)});
            }
            out.insert(out.end(), found.rbegin(), found.rend());
            return true;
        }
    }
    return false;
}

// The bytes differing among x[0, n) beside y[0, n).
uint64_t mismatches(const uint8_t *x, const uint8_t *y, uint64_t n) {
    uint64_t count = 0;
    for (uint64_t k = 0; k < n; ++k) {
        count += x[k] != y[k] ? 1 : 0;
    }
    return count;
}

// Leaves out the equal stretches whose bytes cost no more as replaced
// bytes: the differing stretches on either side of one, joined with it,
// are paired from where the stretch before them ends (as the pieces pair
// them), the longer side's extra bytes against a gap. A stretch is worth
// keeping only where the bytes it leaves differing, counted on the files,
// are fewer than those differing without it: an insertion and a removal
// of one length around zeros, for instance, cost more than the one byte
// changed between them.
std::vector<equal_run> worth_keeping(const uint8_t *x, const uint8_t *y,
                                     const std::vector<equal_run> &runs, uint64_t n, uint64_t m) {
    std::vector<equal_run> kept;
    // The differing stretch before the next run: from (sx, sy), hx and hy
    // bytes long, with `paired` of the bytes paired so far counted, of
    // which `differ` differ.
    uint64_t sx = 0;
    uint64_t sy = 0;
    uint64_t hx = runs.empty() ? n : runs[0].i;
    uint64_t hy = runs.empty() ? m : runs[0].j;
    uint64_t paired = std::min(hx, hy);
    uint64_t differ = mismatches(x, y, paired);
    const auto apart_by = [](uint64_t a, uint64_t b) { return a > b ? a - b : b - a; };
    for (size_t t = 0; t < runs.size(); ++t) {
        const equal_run &e = runs[t];
        const uint64_t ex = e.i + e.length;
        const uint64_t ey = e.j + e.length;
        const uint64_t nx = (t + 1 < runs.size() ? runs[t + 1].i : n) - ex;
        const uint64_t ny = (t + 1 < runs.size() ? runs[t + 1].j : m) - ey;
        const uint64_t next_differ = mismatches(x + ex, y + ey, std::min(nx, ny));
        if (hx != 0 || hy != 0) {
            const uint64_t apart = differ + apart_by(hx, hy) + next_differ + apart_by(nx, ny);
            const uint64_t jx = hx + e.length + nx;
            const uint64_t jy = hy + e.length + ny;
            const uint64_t more = std::min(jx, jy) - paired;
            const uint64_t joined_differ =
                differ + mismatches(x + sx + paired, y + sy + paired, more);
            if (joined_differ + apart_by(jx, jy) <= apart) {
                hx = jx;
                hy = jy;
                paired += more;
                differ = joined_differ;
                continue;
            }
        }
        kept.push_back(e);
        sx = ex;
        sy = ey;
        hx = nx;
        hy = ny;
        paired = std::min(nx, ny);
        differ = next_differ;
    }
    return kept;
}

} // namespace

bool byte_diff(const uint8_t *x, size_t n, const uint8_t *y, size_t m, int max_edits,
               std::vector<equal_run> &out) {
    // memcmp is not to be given the null pointers of empty gaps.
    if (n == m && (n == 0 || std::memcmp(x, y, n) == 0)) {
        out.assign(1, {0, 0, n}); // most gaps between runs on one diagonal
        return true;
    }
    size_t head = 0;
    while (head < n && head < m && x[head] == y[head]) {
        ++head;
    }
    size_t tail = 0;
    while (tail < n - head && tail < m - head && x[n - 1 - tail] == y[m - 1 - tail]) {
        ++tail;
    }
    std::vector<equal_run> runs;
    if (head > 0) {
        runs.push_back({0, 0, head});
    }
    const size_t inner_n = n - head - tail;
    const size_t inner_m = m - head - tail;
    if (inner_n > 0 && inner_m > 0) {
        // Offsets within the inner stretches differ on the two sides only by
        // the diagonal, which shortest_script keeps: add the head to both.
        std::vector<equal_run> inner;
        if (!shortest_script(x + head, static_cast<int>(inner_n), y + head,
                             static_cast<int>(inner_m), max_edits, 0, inner)) {
            return false;
        }
        for (const equal_run &e : inner) {
            runs.push_back({e.i + head, e.j + head, e.length});
        }
    }
    if (tail > 0) {
        runs.push_back({n - tail, m - tail, tail});
    }
    out = worth_keeping(x, y, runs, n, m);
    return true;
}
