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

#include "diff_search.h"
#include "file_reads.h"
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

// A region of differences of an alignment: A's bytes [a, a + a_length) and
// B's bytes [b, b + b_length). a_length 0: B's bytes were inserted before A's
// offset a; b_length 0: A's bytes were removed; both: replaced.
struct aligned_region {
    uint64_t a;
    uint64_t a_length;
    uint64_t b;
    uint64_t b_length;
    bool operator==(const aligned_region &) const = default;
};

// One stretch of positions of an alignment: paired bytes, or bytes of one
// side against a gap on the other.
enum class stretch_kind : uint8_t { paired, a_only, b_only };

struct stretch {
    uint64_t position; // the first position of the stretch
    uint64_t a;        // A's offset of its first byte (a_only, paired), or of A's next byte
    uint64_t b;        // likewise for B
    uint64_t length;   // positions
    stretch_kind kind;
};

// The positions of an alignment, stretch by stretch: the pieces, the gaps
// between them, and, with no piece, both files paired as far as both go
// with the rest of the longer against gaps. Empty stretches are left out.
std::vector<stretch> alignment_stretches(const std::vector<piece> &pieces, uint64_t size_a,
                                         uint64_t size_b);

// The walks along an alignment below read both files of `files` and start
// from, and add to, the ends it knows, so that once a file has failed to
// deliver a byte, the map, the counts, the searches and the rows all agree
// that it has none from there on. Its pairing is not used: each paired
// stretch is read at a shift of its own.

// The number of positions of an alignment.
uint64_t position_count(const std::vector<stretch> &stretches);

// The index of the stretch that holds a position (the last stretch for
// positions past the end; 0 when there is none).
size_t stretch_at(const std::vector<stretch> &stretches, uint64_t position);

// Counts of an alignment for the user: pieces, and bytes changed (paired but
// different), inserted into B and removed from A.
struct alignment_counts {
    uint64_t pieces = 0;
    uint64_t changed = 0;
    uint64_t inserted = 0;
    uint64_t removed = 0;
};

// Told of each region of differences as it ends; returning false stops the scan.
using aligned_region_sink =
    std::function<bool(const aligned_region &r, uint64_t first_position, uint64_t last_position)>;

// Scans positions [from, to) of an alignment in order and tells `sink` of
// every region of differences: positions that differ (a byte against a gap,
// or two different bytes) with fewer than REGION_GAP equal positions between them
// form one region. What lies before `from` is not looked at, and a region
// still open at `to` ends there. A read error fails the scan, with `error`
// set to (side, errno): side 0 for A, 1 for B. Finished also when the sink
// stopped it.
task_outcome scan_aligned_regions(const pair_source &files, const std::vector<stretch> &stretches,
                                  uint64_t from, uint64_t to, const aligned_region_sink &sink,
                                  const task_progress &progress = {},
                                  size_t chunk = size_t{1} << 20,
                                  std::pair<int, int> *error = nullptr);

// The smallest region start at or after position `first` of an alignment,
// and the largest below position `limit`, as the fixed view's region
// searches find them.
search_result next_aligned_region(const pair_source &files, const std::vector<stretch> &stretches,
                                  uint64_t first, size_t chunk = SEARCH_CHUNK,
                                  const task_progress &progress = {});
search_result previous_aligned_region(const pair_source &files,
                                      const std::vector<stretch> &stretches, uint64_t limit,
                                      size_t chunk = SEARCH_CHUNK,
                                      const task_progress &progress = {});

// What stands at a position: whether A has a byte there, and A's offset of
// that byte or, when it has none, of its next byte; likewise for B.
struct position_sides {
    bool has_a;
    uint64_t a;
    bool has_b;
    uint64_t b;
};
position_sides sides_at(const std::vector<stretch> &stretches, uint64_t position);

// The position of A's byte at an offset, or of B's; the position count for
// an offset that no position holds.
uint64_t position_of_a(const std::vector<stretch> &stretches, uint64_t offset);
uint64_t position_of_b(const std::vector<stretch> &stretches, uint64_t offset);

// The bytes of positions [from, from + n): for each, what stands there and
// the bytes themselves (0 where a side has none or fails to deliver one).
struct position_bytes {
    std::vector<position_sides> sides;
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
};
position_bytes read_positions(const pair_source &files, const std::vector<stretch> &stretches,
                              uint64_t from, size_t n);

// The map's cell states over the positions of an alignment (cells as laid
// out by the map: `long_cells` cells of cell_size + 1 positions, then cells
// of cell_size): CELL_SAME where every position is two equal bytes,
// CELL_DIFFERENT where any differs, CELL_NO_DATA for cells that hold no
// position. Counts the bytes changed,
// inserted and removed on the way. `progress` hears of the positions walked,
// of all.
task_result<std::vector<uint8_t>>
aligned_cell_states(const pair_source &files, const std::vector<stretch> &stretches, int cell_count,
                    uint64_t cell_size, uint64_t long_cells, alignment_counts &counts,
                    const task_progress &progress = {}, size_t chunk = size_t{1} << 20);

// Counts the bytes changed, inserted and removed along an alignment of
// `pieces`. Bytes a file fails to deliver count as changed.
task_result<alignment_counts> count_alignment(const pair_source &files,
                                              const std::vector<piece> &pieces,
                                              const std::vector<stretch> &stretches,
                                              const task_progress &progress = {},
                                              size_t chunk = size_t{1} << 20);
