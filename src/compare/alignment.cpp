// Aligning a whole pair with content-defined anchors.
#include "alignment.h"

#include "diff_index.h"
#include "diff_search.h"
#include "file_reads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <new>
#include <thread>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The bytes an anchor's fingerprint depends on: the gear hash forgets a byte
// after 64 shifts.
constexpr uint64_t WINDOW = 64;
// Matches on one diagonal further apart than this many spacings start a new
// run, so that one diagonal seen at both ends of a file does not hide
// everything between them from the chain.
constexpr uint64_t RUN_BREAK_SPACINGS = 16;
// The most runs the chain is built from; beyond it the runs with the fewest
// matches are dropped.
constexpr size_t MAX_RUNS = size_t{1} << 18;
// Fingerprints of the last few anchors: periodic data repeats them, and a
// repeat is skipped at once rather than stored and dropped later.
constexpr int RECENT = 8;

struct anchor {
    uint64_t fp;  // the gear hash at the anchor
    uint64_t end; // the offset just past the bytes it depends on
};

// 256 fixed pseudo-random values (splitmix64): the same anchors in every run.
const std::array<uint64_t, 256> &gear_table() {
    static const std::array<uint64_t, 256> table = [] {
        std::array<uint64_t, 256> g{};
        uint64_t s = 0x2545f4914f6cdd1dULL;
        for (uint64_t &v : g) {
            s += 0x9e3779b97f4a7c15ULL;
            uint64_t z = s;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            v = z ^ (z >> 31);
        }
        return g;
    }();
    return table;
}

uint64_t top_mask(int bits) {
    return bits <= 0 ? 0 : ~uint64_t{0} << (64 - bits);
}

// One file's anchors, found in a thread of its own. It reads its file by
// itself rather than through the pair reader: each file is hashed alone and
// at its own pace, and there is no pairing yet (this is what finds one).
struct hash_job {
    int fd = -1;
    uint64_t size = 0;
    int bits = 0;         // an anchor has this many top bits of the hash zero
    uint64_t min_gap = 1; // and lies at least this far past the previous one
    size_t cap = 0;       // anchors held at most; more make the anchors sparser
    size_t chunk = 0;
    const std::atomic<bool> *cancel = nullptr;
    std::atomic<uint64_t> done{0};
    std::vector<anchor> anchors;
    bool out_of_memory = false;

    // Keeps only the anchors that a mask one bit longer would have chosen.
    void thin() {
        ++bits;
        const uint64_t mask = top_mask(bits);
        std::erase_if(anchors, [&](const anchor &x) { return (x.fp & mask) != 0; });
    }

    void run() {
        try {
            hash();
        } catch (const std::bad_alloc &) {
            out_of_memory = true;
        }
    }

    // Most of an alignment's time is spent in the loop below, and its speed
    // moves by a third with where the function happens to land in the code
    // (another function growing is enough): it starts on a cache line.
    __attribute__((aligned(64))) void hash() {
        const uint64_t *g = gear_table().data();
        aligned_buffer buffer = make_aligned(chunk);
        anchors.reserve(cap);
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        uint64_t mask = top_mask(bits);
        uint64_t h = 0;
        uint64_t allowed = min_gap; // the first end an anchor may have
        // The hash depends on the last WINDOW bytes only: up to that far
        // before `allowed`, bytes need not be hashed at all.
        uint64_t resume = 0;
        std::array<uint64_t, RECENT> recent{};
        int recent_count = 0;
        int recent_next = 0;
        for (uint64_t offset = 0; offset < size; offset += chunk) {
            if (cancel->load(std::memory_order_relaxed)) {
                return;
            }
            const auto n = static_cast<size_t>(std::min<uint64_t>(chunk, size - offset));
            const size_t got = pread_full(fd, buffer.get(), n, offset);
            const uint8_t *p = buffer.get();
            size_t i = 0;
            while (i < got) {
                if (offset + i < resume) {
                    if (resume >= offset + got) {
                        break;
                    }
                    i = static_cast<size_t>(resume - offset);
                    h = 0;
                }
                uint64_t x = h;
                const uint64_t m = mask;
                const uint64_t first = allowed;
                for (; i < got; ++i) {
                    x = (x << 1) + g[p[i]];
                    if ((x & m) == 0 && offset + i + 1 >= first) {
                        break;
                    }
                }
                h = x;
                if (i == got) {
                    break;
                }
                const uint64_t end = offset + i + 1;
                ++i;
                allowed = end + min_gap;
                resume = allowed > WINDOW ? allowed - WINDOW : 0;
                if (std::find(recent.begin(), recent.begin() + recent_count, h) !=
                    recent.begin() + recent_count) {
                    continue;
                }
                recent[static_cast<size_t>(recent_next)] = h;
                recent_next = (recent_next + 1) % RECENT;
                recent_count = std::min(recent_count + 1, RECENT);
                if (anchors.size() >= cap) {
                    thin();
                    mask = top_mask(bits);
                    if ((h & mask) != 0) {
                        continue;
                    }
                }
                anchors.push_back({h, end});
            }
            done.store(offset + got, std::memory_order_relaxed);
            if (got < n) {
                return; // a file that fails to deliver has no anchors from there on
            }
        }
    }
};

// A pair of anchors with the same fingerprint: their ends in A and in B.
struct match {
    uint64_t a;
    uint64_t b;
};

int64_t diagonal(uint64_t a, uint64_t b) {
    return static_cast<int64_t>(b - a);
}

// A stretch of matches on one diagonal: A's [a, a + length) beside B's [b, b + length).
struct run {
    uint64_t a;
    uint64_t b;
    uint64_t length;
    uint64_t matches;
};

bool by_fingerprint(const anchor &x, const anchor &y) {
    return x.fp != y.fp ? x.fp < y.fp : x.end < y.end;
}

// Walks the groups of equal fingerprints of both sorted anchor lists.
template <typename F>
void for_each_group(const std::vector<anchor> &a, const std::vector<anchor> &b, F f) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].fp < b[j].fp) {
            ++i;
        } else if (b[j].fp < a[i].fp) {
            ++j;
        } else {
            size_t i2 = i;
            size_t j2 = j;
            while (i2 < a.size() && a[i2].fp == a[i].fp) {
                ++i2;
            }
            while (j2 < b.size() && b[j2].fp == b[j].fp) {
                ++j2;
            }
            f(i, i2, j, j2);
            i = i2;
            j = j2;
        }
    }
}

// The matches of fingerprints that occur at most a few times in either file,
// as few times as keeps them within `budget`.
std::vector<match> match_anchors(std::vector<anchor> &a, std::vector<anchor> &b, int max_repeats,
                                 uint64_t budget) {
    std::sort(a.begin(), a.end(), by_fingerprint);
    std::sort(b.begin(), b.end(), by_fingerprint);
    std::vector<uint64_t> by_repeats(static_cast<size_t>(max_repeats) + 1, 0);
    for_each_group(a, b, [&](size_t i, size_t i2, size_t j, size_t j2) {
        const size_t most = std::max(i2 - i, j2 - j);
        if (most <= static_cast<size_t>(max_repeats)) {
            by_repeats[most] += (i2 - i) * (j2 - j);
        }
    });
    size_t allowed = 0;
    uint64_t total = 0;
    // Fingerprints unique in both files are always kept: there are no more
    // of them than anchors of the smaller side.
    for (size_t m = 1; m < by_repeats.size() && (m == 1 || total + by_repeats[m] <= budget); ++m) {
        total += by_repeats[m];
        allowed = m;
    }
    std::vector<match> matches;
    matches.reserve(total);
    for_each_group(a, b, [&](size_t i, size_t i2, size_t j, size_t j2) {
        if (std::max(i2 - i, j2 - j) > allowed) {
            return;
        }
        for (size_t x = i; x < i2; ++x) {
            for (size_t y = j; y < j2; ++y) {
                matches.push_back({a[x].end, b[y].end});
            }
        }
    });
    return matches;
}

// Groups matches into runs on one diagonal; keeps at most MAX_RUNS of them,
// those with the most matches.
std::vector<run> group_runs(std::vector<match> &matches, uint64_t spacing) {
    std::sort(matches.begin(), matches.end(), [](const match &x, const match &y) {
        const int64_t dx = diagonal(x.a, x.b);
        const int64_t dy = diagonal(y.a, y.b);
        return dx != dy ? dx < dy : x.a < y.a;
    });
    const uint64_t run_break = RUN_BREAK_SPACINGS * spacing;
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
    size_t least = 1;
    while (count > MAX_RUNS && least < 255) {
        count -= by_count[least];
        ++least;
    }
    std::vector<run> runs;
    runs.reserve(MAX_RUNS);
    // The runs with the most matches first; those with one match fewer fill
    // what room is left, so that dense small changes still leave runs.
    for (const size_t fewest : {least, least - 1}) {
        if (matches.empty() || fewest == 0) {
            break;
        }
        each_run([&](size_t first, size_t last) {
            const size_t n = last - first + 1;
            const bool wanted = fewest == least ? n >= least : n == fewest;
            if (!wanted || runs.size() >= MAX_RUNS) {
                return;
            }
            const match &m = matches[first];
            const uint64_t w = std::min({WINDOW, m.a, m.b});
            runs.push_back({m.a - w, m.b - w, matches[last].a - m.a + w, n});
        });
    }
    return runs;
}

// The co-linear chain of runs (each after the previous one in both files)
// with the largest span, in order.
std::vector<run> best_chain(const std::vector<run> &runs) {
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
    for (const uint32_t j : by_start) {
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
        best[j] = before.span + r.length;
        previous[j] = before.run;
    }
    uint32_t last = 0;
    for (uint32_t i = 1; i < n; ++i) {
        if (best[i] > best[last]) {
            last = i;
        }
    }
    std::vector<run> chain;
    for (uint32_t i = last; i != UINT32_MAX; i = previous[i]) {
        chain.push_back(runs[i]);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Whether a run of one match holds the same bytes on both sides: a
// fingerprint shared by different bytes is no match. This and the reads
// below, which choose the pieces, stay plain positioned reads: they look at
// a few bytes here and there, each at a pairing being tried (best_split one
// side against two diagonals of the other at once), where a pair reader,
// its buffers and its spans would cost more than the reads themselves.
bool run_holds(int fd_a, int fd_b, const run &r) {
    if (r.matches > 1) {
        return true;
    }
    uint8_t a[WINDOW];
    uint8_t b[WINDOW];
    const auto n = static_cast<size_t>(std::min(r.length, WINDOW));
    return pread_full(fd_a, a, n, r.a) == n && pread_full(fd_b, b, n, r.b) == n &&
           std::equal(a, a + n, b);
}

int64_t diagonal_of(const piece &p) {
    return diagonal(p.a, p.b);
}

uint64_t distance(int64_t x, int64_t y) {
    return x > y ? static_cast<uint64_t>(x) - static_cast<uint64_t>(y)
                 : static_cast<uint64_t>(y) - static_cast<uint64_t>(x);
}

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

// Drops the pieces of a chain that cost more than they pair: a piece off
// its neighbours' way (a diagonal not between theirs) brings an insertion
// and a removal of its own; it stays only where more of its bytes differ
// on its neighbours' diagonals than those gaps would. A run of repeated
// bytes seen at another shift, say, then stays paired as it stands.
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
            if (p.length > extra &&
                std::min(differing_on(fd_a, fd_b, p.a, p.length, dl, extra),
                         differing_on(fd_a, fd_b, p.a, p.length, dr, extra)) > extra) {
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

// Reads of the gaps between pieces, with progress and cancel.
struct gap_reader {
    int fd_a;
    int fd_b;
    size_t chunk;
    aligned_buffer x;
    aligned_buffer y;
    aligned_buffer z;
    const task_progress &progress;
    uint64_t done;
    uint64_t total;
    bool cancelled = false;

    // For a gap where side `shorter` has n bytes from s and side `longer`
    // has n + k bytes from l: the t in [0, n] for which the fewest bytes
    // differ when shorter's first t bytes stand beside longer's first t and
    // the rest beside longer's last n - t; of equal choices the largest t,
    // or the smallest when `grow_right`.
    uint64_t best_split(int shorter, uint64_t s, int longer, uint64_t l, uint64_t n, uint64_t k,
                        bool grow_right) {
        int64_t lead = 0; // differences on the first diagonal minus those on the second, so far
        int64_t lowest = 0;
        uint64_t best = 0;
        for (uint64_t i = 0; i < n && !cancelled; i += chunk) {
            const auto m = static_cast<size_t>(std::min<uint64_t>(chunk, n - i));
            const size_t got_x = pread_full(shorter, x.get(), m, s + i);
            const size_t got_y = pread_full(longer, y.get(), m, l + i);
            const size_t got_z = pread_full(longer, z.get(), m, l + k + i);
            for (size_t j = 0; j < m; ++j) {
                const bool has_x = j < got_x;
                const bool first_differs = !has_x || j >= got_y || x.get()[j] != y.get()[j];
                const bool second_differs = !has_x || j >= got_z || x.get()[j] != z.get()[j];
                lead += static_cast<int64_t>(first_differs) - static_cast<int64_t>(second_differs);
                if (lead < lowest || (lead == lowest && !grow_right)) {
                    lowest = lead;
                    best = i + j + 1;
                }
            }
            done += 3 * m;
            cancelled = progress && !progress(std::min(done, total), total);
        }
        return best;
    }
};

} // namespace

uint64_t anchor_spacing(uint64_t size_a, uint64_t size_b) {
    // 12.6 bytes of input per byte of anchors keeps them at about half of
    // ANCHOR_MEMORY on average, and within it where they come densely.
    const long double need = 12.6L * (static_cast<long double>(size_a) + size_b) /
                             static_cast<long double>(ANCHOR_MEMORY);
    uint64_t spacing = MIN_ANCHOR_SPACING;
    while (static_cast<long double>(spacing) < need && spacing < (uint64_t{1} << 40)) {
        spacing *= 2;
    }
    return spacing;
}

task_result<std::vector<piece>> align_files(int fd_a, int fd_b, const task_progress &progress,
                                            const align_settings &settings) {
    const uint64_t size_a = file_size_now(fd_a);
    const uint64_t size_b = file_size_now(fd_b);
    if (size_a == 0 || size_b == 0) {
        return {};
    }
#ifdef __GLIBC__
    // Large arrays come and go here: each is mapped on its own and handed
    // back when freed, rather than kept in the heap, where the next phase's
    // arrays would come on top of it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    const uint64_t spacing =
        settings.spacing != 0 ? settings.spacing : anchor_spacing(size_a, size_b);
    int bits = 0;
    while ((uint64_t{1} << bits) < spacing) {
        ++bits;
    }
    const uint64_t max_anchors =
        settings.max_anchors != 0 ? settings.max_anchors : ANCHOR_MEMORY / sizeof(anchor);
    const uint64_t max_matches =
        settings.max_matches != 0 ? settings.max_matches : max_anchors * 5 / 8;
    const long double share_a =
        static_cast<long double>(size_a) / (static_cast<long double>(size_a) + size_b);
    const auto cap_a =
        std::max<size_t>(64, static_cast<size_t>(static_cast<long double>(max_anchors) * share_a));
    const auto cap_b = std::max<size_t>(64, static_cast<size_t>(max_anchors) -
                                                std::min<size_t>(cap_a, max_anchors - 1));
    // The gaps are read after the anchors; their share of the progress is a guess.
    const uint64_t hashing = size_a + size_b;
    const uint64_t total = hashing + hashing / 8;

    std::atomic<bool> cancel{false};
    hash_job job_a;
    hash_job job_b;
    for (hash_job *job : {&job_a, &job_b}) {
        const bool is_a = job == &job_a;
        job->fd = is_a ? fd_a : fd_b;
        job->size = is_a ? size_a : size_b;
        job->bits = bits;
        job->min_gap = std::max<uint64_t>(spacing / 4, 1);
        job->cap = is_a ? cap_a : cap_b;
        job->chunk = settings.chunk;
        job->cancel = &cancel;
    }
    {
        // Each file is hashed on a core of its own; the caller's thread only
        // reports progress and hears a cancel.
        std::atomic<int> finished{0};
        std::thread thread_a([&] {
            job_a.run();
            ++finished;
        });
        std::thread thread_b([&] {
            job_b.run();
            ++finished;
        });
        if (progress && !progress(0, total)) {
            cancel = true;
        }
        while (finished < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (progress && !cancel && !progress(job_a.done + job_b.done, total)) {
                cancel = true;
            }
        }
        thread_a.join();
        thread_b.join();
    }
    if (cancel) {
        return {task_outcome::cancelled};
    }
    if (job_a.out_of_memory || job_b.out_of_memory) {
        throw std::bad_alloc();
    }
    // Both sides' anchors by the same rule: the sparser side's.
    while (job_a.bits < job_b.bits) {
        job_a.thin();
    }
    while (job_b.bits < job_a.bits) {
        job_b.thin();
    }
    std::vector<match> matches =
        match_anchors(job_a.anchors, job_b.anchors, settings.max_repeats, max_matches);
    std::vector<anchor>().swap(job_a.anchors);
    std::vector<anchor>().swap(job_b.anchors);
    std::vector<run> runs = group_runs(matches, uint64_t{1} << job_a.bits);
    std::vector<match>().swap(matches);
    std::vector<run> chain = best_chain(runs);
    std::vector<run>().swap(runs);

    std::vector<piece> pieces;
    for (const run &r : chain) {
        if (run_holds(fd_a, fd_b, r)) {
            pieces.push_back({r.a, r.b, r.length});
        }
    }
    pieces = prune_chain(fd_a, fd_b, pieces, size_a, size_b);
    if (pieces.empty()) {
        return {};
    }
    // Between neighbours: bytes only replaced join both into one piece;
    // otherwise each grows into the gap as far as its bytes agree best, and
    // what is left is one insertion or removal. The files' starts and ends
    // count as neighbours of no length, so that a few bytes inserted near
    // an end, too few for an anchor, are found too; there the piece found
    // grows first, and the ends gain a piece only where fewer bytes differ.
    pieces.insert(pieces.begin(), piece{0, 0, 0});
    pieces.push_back({size_a, size_b, 0});
    gap_reader gaps{fd_a,
                    fd_b,
                    settings.chunk,
                    make_aligned(settings.chunk),
                    make_aligned(settings.chunk),
                    make_aligned(settings.chunk),
                    progress,
                    hashing,
                    total};
    std::vector<piece> joined;
    joined.push_back(pieces.front());
    for (size_t i = 1; i < pieces.size(); ++i) {
        piece &left = joined.back();
        piece right = pieces[i];
        const uint64_t gap_a = right.a - (left.a + left.length);
        const uint64_t gap_b = right.b - (left.b + left.length);
        if (gap_a == gap_b) {
            left.length = right.a + right.length - left.a;
            continue;
        }
        const uint64_t n = std::min(gap_a, gap_b);
        if (n > 0) {
            const uint64_t a0 = left.a + left.length;
            const uint64_t b0 = left.b + left.length;
            const bool grow_right = i == 1;
            const uint64_t t =
                gap_b > gap_a ? gaps.best_split(fd_a, a0, fd_b, b0, n, gap_b - gap_a, grow_right)
                              : gaps.best_split(fd_b, b0, fd_a, a0, n, gap_a - gap_b, grow_right);
            if (gaps.cancelled) {
                return {task_outcome::cancelled};
            }
            left.length += t;
            right.a -= n - t;
            right.b -= n - t;
            right.length += n - t;
        }
        if (left.length == 0) {
            joined.pop_back();
        }
        joined.push_back(right);
    }
    std::erase_if(joined, [](const piece &p) { return p.length == 0; });
    return {task_outcome::finished, std::move(joined)};
}
