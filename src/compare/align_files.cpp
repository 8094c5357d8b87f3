// Aligning a whole pair: the stages in order, within the alignment's memory.
#include "align_stages.h"

#include "file_reads.h"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The bytes the chain takes per run: the run and the chain's arrays.
constexpr uint64_t CHAIN_BYTES_PER_RUN = 80;
// The fewest runs the chain may be built from, whatever else is held.
constexpr size_t LEAST_RUNS = size_t{1} << 16;

// How many runs fit what is left of ALIGN_MEMORY once `held` bytes are taken.
size_t runs_within(uint64_t held) {
    const uint64_t left = held < ALIGN_MEMORY ? ALIGN_MEMORY - held : 0;
    return std::max<size_t>(LEAST_RUNS, static_cast<size_t>(left / CHAIN_BYTES_PER_RUN));
}

// The chain's pieces that hold what their anchors said.
std::vector<piece> checked_chain(int fd_a, int fd_b, const std::vector<run> &runs) {
    std::vector<piece> chain = best_chain(runs);
    std::erase_if(chain, [&](const piece &p) { return !piece_holds(fd_a, fd_b, p); });
    return chain;
}

// The chain with the files' common head and tail around it, as far as they
// go before its first piece and after its last: the pieces that tell which
// occurrence of a repeated fingerprint is meant.
std::vector<piece> frame_of(int fd_a, int fd_b, uint64_t size_a, uint64_t size_b,
                            const std::vector<piece> &chain) {
    const uint64_t first_a = chain.empty() ? size_a : chain.front().a;
    const uint64_t first_b = chain.empty() ? size_b : chain.front().b;
    const uint64_t head = equal_forward(fd_a, 0, fd_b, 0, std::min(first_a, first_b));
    const uint64_t end_a = chain.empty() ? head : chain.back().a + chain.back().length;
    const uint64_t end_b = chain.empty() ? head : chain.back().b + chain.back().length;
    const uint64_t tail =
        equal_backward(fd_a, size_a, fd_b, size_b, std::min(size_a - end_a, size_b - end_b));
    std::vector<piece> frame;
    frame.reserve(chain.size() + 2);
    frame.push_back({0, 0, head});
    frame.insert(frame.end(), chain.begin(), chain.end());
    frame.push_back({size_a - tail, size_b - tail, tail});
    return frame;
}

// The chain with the runs of guided matches chained within each gap of the
// frame they were found in (each lies wholly within one), so that only the
// gaps are chained anew. The new runs join `runs`.
std::vector<piece> with_guided(int fd_a, int fd_b, const std::vector<piece> &frame,
                               std::vector<match> &guided, uint64_t spacing,
                               std::vector<run> &runs) {
    std::sort(guided.begin(), guided.end(),
              [](const match &x, const match &y) { return x.a < y.a; });
    std::vector<piece> chain;
    size_t m = 0;
    for (size_t k = 1; k < frame.size(); ++k) {
        if (k > 1) {
            chain.push_back(frame[k - 1]); // the chain's own pieces, the head and tail left out
        }
        std::vector<match> here;
        while (m < guided.size() && guided[m].a <= frame[k].a) {
            here.push_back(guided[m++]);
        }
        if (here.empty()) {
            continue;
        }
        std::vector<run> gap_runs = group_runs(here, spacing, runs_within(runs.size() * 32));
        for (const piece &p : checked_chain(fd_a, fd_b, gap_runs)) {
            chain.push_back(p);
        }
        runs.insert(runs.end(), gap_runs.begin(), gap_runs.end());
    }
    return chain;
}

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
    return align_pair(fd_a, fd_b, progress, settings, nullptr);
}

task_result<std::vector<piece>> align_pair(int fd_a, int fd_b, const task_progress &progress,
                                           const align_settings &settings,
                                           std::vector<piece> *left_out) {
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
    anchor_params params;
    while ((uint64_t{1} << params.bits) < spacing) {
        ++params.bits;
    }
    const uint64_t max_anchors =
        settings.max_anchors != 0 ? settings.max_anchors : ANCHOR_MEMORY / sizeof(anchor);
    const uint64_t max_matches =
        settings.max_matches != 0 ? settings.max_matches : max_anchors * 5 / 8;
    const long double share_a =
        static_cast<long double>(size_a) / (static_cast<long double>(size_a) + size_b);
    params.cap_a =
        std::max<size_t>(64, static_cast<size_t>(static_cast<long double>(max_anchors) * share_a));
    params.cap_b = std::max<size_t>(64, static_cast<size_t>(max_anchors) -
                                            std::min<size_t>(params.cap_a, max_anchors - 1));
    params.min_gap = std::max<uint64_t>(spacing / 4, 1);
    params.chunk = settings.chunk;
    // The gaps are read after the anchors; their share of the progress is a guess.
    const uint64_t hashing = size_a + size_b;
    const uint64_t total = hashing + hashing / 8;

    std::vector<anchor> anchors_a;
    std::vector<anchor> anchors_b;
    int bits = 0;
    const task_outcome hashed = find_anchors(fd_a, fd_b, size_a, size_b, params, progress, total,
                                             anchors_a, anchors_b, bits);
    if (hashed != task_outcome::finished) {
        return {hashed};
    }
    std::vector<match> matches =
        match_anchors(anchors_a, anchors_b, settings.max_repeats, max_matches);
    const uint64_t anchor_bytes = (anchors_a.size() + anchors_b.size()) * sizeof(anchor);
    const uint64_t run_spacing = uint64_t{1} << bits;
    std::vector<run> runs = group_runs(matches, run_spacing,
                                       runs_within(anchor_bytes + matches.size() * sizeof(match)));
    std::vector<match>().swap(matches);
    std::vector<piece> chain = checked_chain(fd_a, fd_b, runs);
    if (!anchors_a.empty() && !anchors_b.empty()) {
        // Repeated fingerprints, matched where the pieces found so far point.
        const std::vector<piece> frame = frame_of(fd_a, fd_b, size_a, size_b, chain);
        std::vector<match> guided = guided_matches(anchors_a, anchors_b, frame, max_matches);
        std::vector<anchor>().swap(anchors_a);
        std::vector<anchor>().swap(anchors_b);
        if (!guided.empty()) {
            chain = with_guided(fd_a, fd_b, frame, guided, run_spacing, runs);
        }
    }
    std::vector<anchor>().swap(anchors_a);
    std::vector<anchor>().swap(anchors_b);
    if (left_out != nullptr) {
        left_out->clear();
        left_out->reserve(runs.size());
        for (const run &r : runs) {
            left_out->push_back({r.a, r.b, r.length});
        }
    }
    std::vector<run>().swap(runs);
    chain = prune_chain(fd_a, fd_b, chain, size_a, size_b);
    return refine_pieces(fd_a, fd_b, size_a, size_b, chain, settings.chunk, settings.exact_gap,
                         progress, hashing, total);
}
