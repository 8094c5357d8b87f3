// Anchors of both files and their matches: a gear rolling hash chooses
// content-defined anchors; anchors with the same fingerprint in both files
// are matched, and a fingerprint that repeats is matched where the pieces
// around it say which of its occurrences is meant.
#include "align_stages.h"

#include "file_reads.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fcntl.h>
#include <new>
#include <thread>

namespace {

// Fingerprints of the last few anchors: periodic data repeats them, and a
// repeat is skipped at once rather than stored and dropped later.
constexpr int RECENT = 8;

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

} // namespace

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
    // What is left for guided_matches: the groups found in both files but
    // not matched, moved to the front of each list in the same order.
    size_t keep_a = 0;
    size_t keep_b = 0;
    for_each_group(a, b, [&](size_t i, size_t i2, size_t j, size_t j2) {
        if (std::max(i2 - i, j2 - j) <= allowed) {
            return;
        }
        keep_a = static_cast<size_t>(std::copy(a.begin() + static_cast<ptrdiff_t>(i),
                                               a.begin() + static_cast<ptrdiff_t>(i2),
                                               a.begin() + static_cast<ptrdiff_t>(keep_a)) -
                                     a.begin());
        keep_b = static_cast<size_t>(std::copy(b.begin() + static_cast<ptrdiff_t>(j),
                                               b.begin() + static_cast<ptrdiff_t>(j2),
                                               b.begin() + static_cast<ptrdiff_t>(keep_b)) -
                                     b.begin());
    });
    a.resize(keep_a);
    b.resize(keep_b);
    a.shrink_to_fit();
    b.shrink_to_fit();
    return matches;
}

std::vector<match> guided_matches(const std::vector<anchor> &a, const std::vector<anchor> &b,
                                  const std::vector<piece> &frame, uint64_t budget) {
    std::vector<match> matches;
    if (frame.size() < 2) {
        return matches;
    }
    // The gap of the frame that holds A's bytes [start, end): the index of
    // the piece after it, or 0 when they are not wholly within one gap.
    const auto gap_after = [&](uint64_t start, uint64_t end) -> size_t {
        const auto next = std::lower_bound(frame.begin(), frame.end(), end,
                                           [](const piece &p, uint64_t e) { return p.a < e; });
        if (next == frame.begin() || next == frame.end()) {
            return 0;
        }
        const piece &before = *(next - 1);
        return before.a + before.length <= start ? static_cast<size_t>(next - frame.begin()) : 0;
    };
    for_each_group(a, b, [&](size_t i, size_t i2, size_t j, size_t j2) {
        for (size_t x = i; x < i2 && matches.size() < budget; ++x) {
            const uint64_t end = a[x].end;
            const uint64_t start = end - std::min(WINDOW, end);
            const size_t k = gap_after(start, end);
            if (k == 0) {
                continue;
            }
            const piece &left = frame[k - 1];
            const piece &right = frame[k];
            const uint64_t b_lo = left.b + left.length;
            const uint64_t b_hi = right.b;
            const int64_t d_left = diagonal_of(left);
            const int64_t d_right = diagonal_of(right);
            uint64_t best = 0;
            uint64_t best_distance = UINT64_MAX;
            for (const int64_t d : {d_left, d_right}) {
                const uint64_t want = end + static_cast<uint64_t>(d);
                const auto at = std::lower_bound(
                    b.begin() + static_cast<ptrdiff_t>(j), b.begin() + static_cast<ptrdiff_t>(j2),
                    want, [](const anchor &y, uint64_t w) { return y.end < w; });
                for (auto y = at - (at == b.begin() + static_cast<ptrdiff_t>(j) ? 0 : 1);
                     y != b.begin() + static_cast<ptrdiff_t>(j2) && y <= at; ++y) {
                    const uint64_t y_start = y->end - std::min(WINDOW, y->end);
                    if (y_start < b_lo || y->end > b_hi) {
                        continue;
                    }
                    const int64_t dy = diagonal(end, y->end);
                    const uint64_t near = std::min(distance(dy, d_left), distance(dy, d_right));
                    if (near < best_distance) {
                        best_distance = near;
                        best = y->end;
                    }
                }
            }
            if (best_distance != UINT64_MAX) {
                matches.push_back({end, best});
            }
        }
    });
    return matches;
}

task_outcome find_anchors(int fd_a, int fd_b, uint64_t size_a, uint64_t size_b,
                          const anchor_params &params, const task_progress &progress,
                          uint64_t total, std::vector<anchor> &a, std::vector<anchor> &b,
                          int &bits) {
    std::atomic<bool> cancel{false};
    hash_job job_a;
    hash_job job_b;
    for (hash_job *job : {&job_a, &job_b}) {
        const bool is_a = job == &job_a;
        job->fd = is_a ? fd_a : fd_b;
        job->size = is_a ? size_a : size_b;
        job->bits = params.bits;
        job->min_gap = params.min_gap;
        job->cap = is_a ? params.cap_a : params.cap_b;
        job->chunk = params.chunk;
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
        return task_outcome::cancelled;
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
    bits = job_a.bits;
    a = std::move(job_a.anchors);
    b = std::move(job_b.anchors);
    return task_outcome::finished;
}
