// Aligning a whole pair: which bytes of B stand beside which bytes of A once
// every insertion and removal is lined up. The result is a pairing of
// offsets made of pieces, each a stretch paired at one shift; a plain shift
// is the pairing of one piece. Bytes that were only replaced stay paired
// position by position, so an insertion is never invented for them.
//
// How: content-defined anchors (a gear rolling hash) in both files, matched
// by fingerprint (a repeated one where the pieces around it point); matches
// on one diagonal grouped into runs; the co-linear chain of runs with the
// largest span, overlapping runs clipped; pieces off their neighbours' way
// kept where they leave fewer bytes differing; every small gap between
// neighbours lined up exactly by a byte-level diff, every larger one filled
// with its neighbours grown over equal bytes and at most one insertion or
// removal, placed where the fewest bytes differ. The stages live in
// align_*.cpp. Memory stays within 64 MiB whatever the sizes.
#pragma once

#include "diff_index.h"
#include "diff_search.h"
#include "file_reads.h"
#include "pairing.h"
#include "progress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// A's bytes [a, a + length) stand beside B's bytes [b, b + length).
struct piece {
    uint64_t a;
    uint64_t b;
    uint64_t length;
    bool operator==(const piece &) const = default;
};

// The smallest average distance between anchors.
constexpr uint64_t MIN_ANCHOR_SPACING = 64;
// The bytes the anchors of both files may take together.
constexpr uint64_t ANCHOR_MEMORY = uint64_t{32} << 20;

// The average anchor distance for a pair of sizes: the power of two, at
// least MIN_ANCHOR_SPACING, at which the anchors of both files (16 bytes
// each, about one per 1.27 spacings) fit ANCHOR_MEMORY with room to spare.
uint64_t anchor_spacing(uint64_t size_a, uint64_t size_b);

struct align_settings {
    uint64_t spacing = 0;     // average anchor distance, a power of two; 0: anchor_spacing
    int max_repeats = 4;      // fingerprints more frequent than this in either file are dropped
    uint64_t max_anchors = 0; // anchors both files may hold together; 0: from ANCHOR_MEMORY
    uint64_t max_matches = 0; // pairs of matching anchors kept; 0: as many as anchors
    size_t chunk = size_t{1} << 20;          // read size per file
    uint64_t exact_gap = uint64_t{64} << 10; // gaps lined up byte by byte up to this size; 0: none
};

// The pieces that pair the two files as they are now, in order of both
// offsets, never overlapping. Between two neighbouring pieces, and before the
// first and after the last, only one side has bytes (an insertion into B or a
// removal from A); with no piece at all nothing was found to line up.
// `progress` hears of the bytes read, of a guess of all. Reads both files in
// two threads.
task_result<std::vector<piece>> align_files(int fd_a, int fd_b, const task_progress &progress = {},
                                            const align_settings &settings = {});

// The positions of an alignment, stretch by stretch: the pieces, the gaps
// between them, and, with no piece, both files paired as far as both go
// with the rest of the longer against gaps. Empty stretches are left out.
std::vector<stretch> alignment_stretches(const std::vector<piece> &pieces, uint64_t size_a,
                                         uint64_t size_b);

// Counts of an alignment for the user: pieces, and bytes changed (paired but
// different), inserted into B and removed from A.
struct alignment_counts {
    uint64_t pieces = 0;
    uint64_t changed = 0;
    uint64_t inserted = 0;
    uint64_t removed = 0;
};

// The counts of an alignment of `pieces` from what a pass over its positions
// found: the bytes of one side against a gap are inserted or removed, the
// other differing positions changed (bytes a file fails to deliver among them).
alignment_counts counts_of(const std::vector<stretch> &stretches, uint64_t pieces,
                           const diff_counts &found);
