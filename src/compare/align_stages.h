// The stages of aligning a pair, shared by their files and nothing else:
// anchors and their matches (align_anchors.cpp), runs and the chain of them
// (align_chain.cpp), an exact byte-level diff for small gaps (align_diff.cpp),
// and the pieces grown from the chain with exact edges (align_refine.cpp).
// align_files.cpp runs them in order; align_names.cpp names moved and copied
// blocks after it. The stages read with plain positioned reads rather than
// through the pair reader: they look at a few bytes here and there, each at
// a pairing being tried, where a reader, its buffers and its spans would
// cost more than the reads themselves.
#pragma once

#include "alignment.h"
#include "progress.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes an anchor's fingerprint depends on: the gear hash forgets a byte
// after 64 shifts.
constexpr uint64_t WINDOW = 64;
// The bytes all the arrays of an alignment may take together.
constexpr uint64_t ALIGN_MEMORY = uint64_t{64} << 20;
// The most differences the exact alignment of one gap looks for; a gap that
// needs more is filled as a whole.
constexpr int EXACT_EDITS = 1024;

struct anchor {
    uint64_t fp;  // the gear hash at the anchor
    uint64_t end; // the offset just past the bytes it depends on
};

// A pair of anchors with the same fingerprint: their ends in A and in B.
struct match {
    uint64_t a;
    uint64_t b;
};

// A stretch of matches on one diagonal: A's [a, a + length) beside B's [b, b + length).
struct run {
    uint64_t a;
    uint64_t b;
    uint64_t length;
    uint64_t matches;
};

inline int64_t diagonal(uint64_t a, uint64_t b) {
    return static_cast<int64_t>(b - a);
}

inline int64_t diagonal_of(const piece &p) {
    return diagonal(p.a, p.b);
}

inline uint64_t distance(int64_t x, int64_t y) {
    return x > y ? static_cast<uint64_t>(x) - static_cast<uint64_t>(y)
                 : static_cast<uint64_t>(y) - static_cast<uint64_t>(x);
}

// ---- anchors --------------------------------------------------------------------

// How both files are hashed for anchors.
struct anchor_params {
    int bits = 0;         // an anchor has this many top bits of the hash zero
    uint64_t min_gap = 1; // and lies at least this far past the previous one
    size_t cap_a = 0;     // anchors held at most per file; more make them sparser
    size_t cap_b = 0;
    size_t chunk = 0;
};

// Both files' anchors, each file hashed in a thread of its own, by the same
// rule (the sparser side's); `bits` receives that rule. `progress` hears of
// the bytes hashed, of `total`. Throws bad_alloc when the anchors do not fit.
task_outcome find_anchors(int fd_a, int fd_b, uint64_t size_a, uint64_t size_b,
                          const anchor_params &params, const task_progress &progress,
                          uint64_t total, std::vector<anchor> &a, std::vector<anchor> &b,
                          int &bits);

// The matches of fingerprints that occur at most a few times in either file,
// as few times as keeps them within `budget`. Sorts both lists by
// fingerprint and leaves in them only the anchors of fingerprints found in
// both files but not matched here (repeated ones), for guided_matches.
std::vector<match> match_anchors(std::vector<anchor> &a, std::vector<anchor> &b, int max_repeats,
                                 uint64_t budget);

// Matches for repeated fingerprints (left by match_anchors): for each of A's
// anchors in a gap of `frame` (pieces in order of both offsets, the files'
// ends among them), B's occurrence within the same gap whose diagonal is
// nearest to one of the gap's two neighbours, where the neighbours say
// which occurrence is meant. At most `budget` of them.
std::vector<match> guided_matches(const std::vector<anchor> &a, const std::vector<anchor> &b,
                                  const std::vector<piece> &frame, uint64_t budget);

// ---- runs and the chain -----------------------------------------------------------

// Groups matches into runs on one diagonal; keeps at most `max_runs` of
// them, those with the most matches.
std::vector<run> group_runs(std::vector<match> &matches, uint64_t spacing, size_t max_runs);

// The co-linear chain of runs with the largest span, in order, as pieces
// that never overlap: a run that overlaps the next one is clipped where it
// starts rather than dropped.
std::vector<piece> best_chain(const std::vector<run> &runs);

// Whether a piece no longer than an anchor's window (a run of one match,
// or one clipped) holds the same bytes on both sides: a fingerprint shared
// by different bytes is no match. Longer pieces hold several matches.
bool piece_holds(int fd_a, int fd_b, const piece &p);

// Drops the pieces of a chain that cost more than they pair: a piece off its
// neighbours' way brings an insertion and a removal of its own, and stays
// only where fewer bytes stand against gaps or differ with it than without it.
std::vector<piece> prune_chain(int fd_a, int fd_b, const std::vector<piece> &chain, uint64_t size_a,
                               uint64_t size_b);

// ---- the exact alignment of a small gap ----------------------------------------------

// A stretch of equal bytes: x[i, i + length) == y[j, j + length).
struct equal_run {
    uint64_t i;
    uint64_t j;
    uint64_t length;
};

// The equal stretches of a shortest edit script of x[0, n) into y[0, m), in
// order, with at most `max_edits` insertions and removals; false when more
// are needed. Equal stretches too short to be worth the insertion and removal
// around them are left out (their bytes count as replaced).
bool byte_diff(const uint8_t *x, size_t n, const uint8_t *y, size_t m, int max_edits,
               std::vector<equal_run> &out);

// ---- refining ------------------------------------------------------------------------

// Grows a chain into the alignment's pieces: every gap between neighbours
// (the files' starts and ends count as neighbours) lined up exactly when
// small, otherwise filled with its pieces grown on their diagonals and one
// insertion or removal placed where the fewest bytes differ; edges slid onto
// equal bytes. Empty when nothing longer than a few bytes lines up.
// `progress` hears of `done` onwards, of `total`.
task_result<std::vector<piece>> refine_pieces(int fd_a, int fd_b, uint64_t size_a, uint64_t size_b,
                                              const std::vector<piece> &chain, size_t chunk,
                                              uint64_t exact_gap, const task_progress &progress,
                                              uint64_t done, uint64_t total);

// How many bytes from A's offset a and B's offset b on are equal, looking
// at most `limit` of them; and how many end just before a and b.
uint64_t equal_forward(int fd_a, uint64_t a, int fd_b, uint64_t b, uint64_t limit);
uint64_t equal_backward(int fd_a, uint64_t a, int fd_b, uint64_t b, uint64_t limit);

// ---- the whole --------------------------------------------------------------------

// align_files; with `left_out`, also every run of matches found, as pieces,
// where moved and copied blocks are looked for (those of the chain among
// them stand against no gap).
task_result<std::vector<piece>> align_pair(int fd_a, int fd_b, const task_progress &progress,
                                           const align_settings &settings,
                                           std::vector<piece> *left_out);
