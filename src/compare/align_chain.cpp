// Runs of matches on one diagonal, the co-linear chain of them, and the
// pruning of pieces of the chain that cost more than they pair.
#include "align_stages.h"

#include "file_reads.h"

#include <algorithm>
#include <array>

namespace {

// Matches on one diagonal further apart than this many spacings start a new
// run: anchors missing between them say that bytes changed there, and the
// gap between the two runs is then lined up on its own (bytes inserted and
// as many removed nearby would otherwise be paired as changed). Equal bytes
// without anchors cost a second look, a few per mille of the files.
constexpr uint64_t RUN_BREAK_SPACINGS = 6;
// How many runs just before a run (in A's order) are tried as its
// predecessor when they overlap it, clipped where it starts.
constexpr size_t CLIP_LOOKBACK = 16;
// Paired bytes of a gap longer than this are counted as differing rather
// than read when a piece's worth is weighed.
constexpr uint64_t MEASURED_GAP = uint64_t{1} << 20;

// How many of A's bytes [a, a + n) differ from B's on diagonal d (B's byte
// at offset + d; bytes B lacks differ), counting no further than `enough`.
uint64_t differing_on(int fd_a, int fd_b, uint64_t a, uint64_t n, int64_t d, uint64_t enough) {
    constexpr size_t BLOCK = 64 * 1024;
    std::vector<uint8_t> x(BLOCK);
    std::vector<uint8_t> y(BLOCK);
    uint64_t differing = 0;
    for (uint64_t i = 0; i < n && differing <= enough; i += BLOCK) {
        const auto m = static_cast<size_t>(std::min<uint64_t>(BLOCK, n - i));
        const int64_t b = static_cast<int64_t>(a + i) + d;
        const size_t got_a = pread_full(fd_a, x.data(), m, a + i);
        const size_t got_b = b < 0 ? 0 : pread_full(fd_b, y.data(), m, static_cast<uint64_t>(b));
        const size_t both = std::min(got_a, got_b);
        differing += m - both;
        for (size_t j = 0; j < both; ++j) {
            differing += x[j] != y[j] ? 1u : 0u;
        }
    }
    return differing;
}

// What a gap between two pieces of a chain costs: its one-sided bytes, and
// those of its paired part that differ when paired along either neighbour,
// counting no further than `enough`.
uint64_t gap_cost(int fd_a, int fd_b, const piece &x, const piece &y, uint64_t enough) {
    const uint64_t ga = y.a - (x.a + x.length);
    const uint64_t gb = y.b - (x.b + x.length);
    const uint64_t one_sided = ga > gb ? ga - gb : gb - ga;
    const uint64_t n = std::min(ga, gb);
    if (n == 0 || one_sided > enough) {
        return one_sided;
    }
    if (n > MEASURED_GAP) {
        return one_sided + n;
    }
    const uint64_t left = differing_on(fd_a, fd_b, x.a + x.length, n, diagonal_of(x), enough);
    const uint64_t right =
        left == 0 ? 0 : differing_on(fd_a, fd_b, y.a - n, n, diagonal_of(y), enough);
    return one_sided + std::min(left, right);
}

} // namespace

std::vector<run> group_runs(std::vector<match> &matches, uint64_t spacing, size_t max_runs) {
    std::sort(matches.begin(), matches.end(), [](const match &x, const match &y) {
        const int64_t dx = diagonal(x.a, x.b);
        const int64_t dy = diagonal(y.a, y.b);
        return dx != dy ? dx < dy : x.a < y.a;
    });
    const uint64_t run_break = RUN_BREAK_SPACINGS * spacing;
    // A byte's share of the hash lies in its top bits the further back the
    // byte is, and an anchor has its top bits zero: the oldest bytes of the
    // window are told apart by a few bits only. The run's edge starts at the
    // bytes that weigh in fully; the gap filling grows it over equal bytes.
    const uint64_t trusted = WINDOW / 2;
    // Calls f(first, last) for each run of matches[first..last].
    const auto each_run = [&](auto f) {
        size_t first = 0;
        for (size_t i = 1; i <= matches.size(); ++i) {
            if (i == matches.size() ||
                diagonal(matches[i].a, matches[i].b) !=
                    diagonal(matches[first].a, matches[first].b) ||
                matches[i].a - matches[i - 1].a > run_break) {
                f(first, i - 1);
                first = i;
            }
        }
    };
    // How many matches a run needs to be kept.
    std::array<size_t, 256> by_count{};
    size_t count = 0;
    if (!matches.empty()) {
        each_run([&](size_t first, size_t last) {
            ++by_count[std::min<size_t>(last - first + 1, 255)];
            ++count;
        });
    }
    const size_t all = count;
    size_t least = 1;
    while (count > max_runs && least < 255) {
        count -= by_count[least];
        ++least;
    }
    std::vector<run> runs;
    runs.reserve(std::min(max_runs, all));
    // The runs with the most matches first; those with one match fewer fill
    // what room is left, so that dense small changes still leave runs. They
    // are taken evenly along each diagonal's order rather than the first
    // ones, so that no stretch of the files is left without runs.
    const size_t room = max_runs - std::min(max_runs, count);
    const size_t fill_from = least > 1 ? by_count[least - 1] : 0;
    size_t spread = 0;
    for (const size_t fewest : {least, least - 1}) {
        if (matches.empty() || fewest == 0) {
            break;
        }
        each_run([&](size_t first, size_t last) {
            const size_t n = last - first + 1;
            const bool wanted = fewest == least ? n >= least : n == fewest;
            if (!wanted || runs.size() >= max_runs) {
                return;
            }
            if (fewest != least) {
                spread += room;
                if (spread < fill_from) {
                    return;
                }
                spread -= fill_from;
            }
            const match &m = matches[first];
            const uint64_t w = std::min({trusted, m.a, m.b});
            runs.push_back({m.a - w, m.b - w, matches[last].a - m.a + w, n});
        });
    }
    return runs;
}

std::vector<piece> best_chain(const std::vector<run> &runs) {
    const size_t n = runs.size();
    if (n == 0) {
        return {};
    }
    std::vector<uint32_t> by_start(n);
    std::vector<uint32_t> by_end(n);
    for (uint32_t i = 0; i < n; ++i) {
        by_start[i] = by_end[i] = i;
    }
    std::sort(by_start.begin(), by_start.end(),
              [&](uint32_t x, uint32_t y) { return runs[x].a < runs[y].a; });
    std::sort(by_end.begin(), by_end.end(), [&](uint32_t x, uint32_t y) {
        return runs[x].a + runs[x].length < runs[y].a + runs[y].length;
    });
    // B's ends, sorted, as the keys of a prefix-maximum tree.
    std::vector<uint64_t> b_ends(n);
    for (size_t i = 0; i < n; ++i) {
        b_ends[i] = runs[i].b + runs[i].length;
    }
    std::sort(b_ends.begin(), b_ends.end());
    struct best_entry {
        uint64_t span = 0;
        uint32_t run = UINT32_MAX;
    };
    std::vector<best_entry> tree(n + 1);
    std::vector<uint64_t> best(n, 0);
    std::vector<uint32_t> previous(n, UINT32_MAX);
    size_t inserted = 0;
    for (size_t s = 0; s < n; ++s) {
        const uint32_t j = by_start[s];
        const run &r = runs[j];
        // Every run that ends (in A) before r starts may come before it.
        while (inserted < n && runs[by_end[inserted]].a + runs[by_end[inserted]].length <= r.a) {
            const uint32_t i = by_end[inserted++];
            const uint64_t b_end = runs[i].b + runs[i].length;
            auto k = static_cast<size_t>(std::lower_bound(b_ends.begin(), b_ends.end(), b_end) -
                                         b_ends.begin()) +
                     1;
            for (; k <= n; k += k & (~k + 1)) {
                if (best[i] > tree[k].span) {
                    tree[k] = {best[i], i};
                }
            }
        }
        // The best chain among those that also end (in B) before r starts.
        best_entry before;
        for (auto k = static_cast<size_t>(std::upper_bound(b_ends.begin(), b_ends.end(), r.b) -
                                          b_ends.begin());
             k > 0; k -= k & (~k + 1)) {
            if (tree[k].span > before.span) {
                before = tree[k];
            }
        }
        // A run just before that overlaps r comes before it clipped: bytes
        // repeated next to an edit put two runs over the same bytes.
        for (size_t t = s > CLIP_LOOKBACK ? s - CLIP_LOOKBACK : 0; t < s; ++t) {
            const uint32_t i = by_start[t];
            const run &q = runs[i];
            if (q.a >= r.a || q.b >= r.b) {
                continue;
            }
            const uint64_t kept = std::min({q.length, r.a - q.a, r.b - q.b});
            if (kept == q.length) {
                continue; // no overlap: the tree has it
            }
            const uint64_t span = best[i] - (q.length - kept);
            if (span > before.span) {
                before = {span, i};
            }
        }
        best[j] = before.span + r.length;
        previous[j] = before.run;
    }
    uint32_t last = 0;
    for (uint32_t i = 1; i < n; ++i) {
        if (best[i] > best[last]) {
            last = i;
        }
    }
    std::vector<uint32_t> order;
    for (uint32_t i = last; i != UINT32_MAX; i = previous[i]) {
        order.push_back(i);
    }
    std::reverse(order.begin(), order.end());
    std::vector<piece> chain;
    chain.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const run &q = runs[order[k]];
        uint64_t length = q.length;
        if (k + 1 < order.size()) {
            const run &r = runs[order[k + 1]];
            length = std::min({length, r.a - q.a, r.b - q.b});
        }
        chain.push_back({q.a, q.b, length});
    }
    return chain;
}

bool piece_holds(int fd_a, int fd_b, const piece &p) {
    if (p.length > WINDOW) {
        return true;
    }
    uint8_t a[WINDOW];
    uint8_t b[WINDOW];
    const auto n = static_cast<size_t>(p.length);
    return pread_full(fd_a, a, n, p.a) == n && pread_full(fd_b, b, n, p.b) == n &&
           std::equal(a, a + n, b);
}

std::vector<piece> prune_chain(int fd_a, int fd_b, const std::vector<piece> &chain, uint64_t size_a,
                               uint64_t size_b) {
    std::vector<piece> kept{{0, 0, 0}}; // the files' starts and ends stand as neighbours
    const auto settle = [&] {
        while (kept.size() >= 3) {
            const piece &l = kept[kept.size() - 3];
            const piece &p = kept[kept.size() - 2];
            const piece &r = kept[kept.size() - 1];
            const int64_t dl = diagonal_of(l);
            const int64_t dp = diagonal_of(p);
            const int64_t dr = diagonal_of(r);
            const uint64_t extra = distance(dp, dl) + distance(dr, dp) - distance(dr, dl);
            if (p.length == 0 || extra == 0) {
                return;
            }
            // Kept when the gaps it brings and the bytes that still differ
            // beside them are fewer than what would differ without it: a
            // block swapped with a larger one leaves the larger paired.
            const uint64_t with =
                gap_cost(fd_a, fd_b, l, p, UINT64_MAX) + gap_cost(fd_a, fd_b, p, r, UINT64_MAX);
            if (gap_cost(fd_a, fd_b, l, r, with) > with) {
                return;
            }
            kept.erase(kept.end() - 2);
        }
    };
    for (const piece &p : chain) {
        kept.push_back(p);
        settle();
    }
    kept.push_back({size_a, size_b, 0});
    settle();
    return {kept.begin() + 1, kept.end() - 1};
}
