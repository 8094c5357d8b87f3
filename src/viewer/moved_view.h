// Moved and copied blocks in the aligned view: which positions hold their
// bytes (both ends of a move, and copies), the map's cells that hold them
// and no other difference, the regions "n" and "p" stop at with a named
// block as a region of its own (as --list --align lists them), and the
// other end of a block that "o" goes to.
#pragma once

#include "diff_index.h"
#include "named_blocks.h"
#include "pairing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A map cell that holds moved or copied bytes and no other difference. The
// engine's cell states are 1 to 3; this one is the viewer's, and equals the
// number of its look (look::moved).
constexpr uint8_t CELL_MOVED = 6;

// Positions [first, end) whose bytes are named: B's bytes moved from or
// copied from A (kind moved_from, copy_of), or A's bytes moved into B
// (moved_to). `own` is this side's offset of the first byte, `other` the
// offset of the byte it equals on the other side.
struct named_span {
    uint64_t first;
    uint64_t end;
    named_kind kind;
    uint64_t own;
    uint64_t other;
};

// The positions of every named byte of an alignment, in position order; a
// block's bytes are taken only where they stand against a gap.
std::vector<named_span> named_spans(const std::vector<stretch> &stretches,
                                    const std::vector<named_block> &blocks);

// The first span that ends after `position`, or spans.size().
size_t span_from(const std::vector<named_span> &spans, uint64_t position);

// The map's states with CELL_MOVED for each cell that is different only
// because of named bytes: every region of differences that reaches into the
// cell is named bytes there. `index` is the pass's over the same positions.
std::vector<uint8_t> states_with_moves(const std::vector<uint8_t> &states,
                                       const std::vector<uint64_t> &cell_start, uint64_t extent,
                                       const std::vector<named_span> &spans,
                                       const diff_index &index, const pair_source &source);

// A region as "n" and "p" stop at it: a region of differences, or a part
// of one where it holds named blocks, numbered among all of them (K of N).
struct region_stop {
    bool found = false;
    uint64_t position = 0; // where the part starts
    uint64_t number = 0;   // from 1
    uint64_t total = 0;
    named_part part{};
};

// How many parts the regions of differences have in all: the number of
// lines --list --align prints.
uint64_t region_total(const diff_index &index, const pair_source &source,
                      const std::vector<stretch> &stretches,
                      const std::vector<named_block> &blocks);

// The next part after `top` (forward) or the last one before it; `total`
// is set either way.
region_stop step_region(const diff_index &index, const pair_source &source,
                        const std::vector<stretch> &stretches,
                        const std::vector<named_block> &blocks, uint64_t top, bool forward);

// What "n" and "p" say of a part, longest form first: "Region 3 of 45: A
// 0x1234 9, B 0x1300 12" for a plain part; for a named one "Region 3 of 5:
// moved from A 0x6400000, 1048576 bytes" (or "copy of A", "moved to B"),
// longest with the part's own offsets after it. No form drops a count or
// the other end's offset.
std::vector<std::string> region_stop_text(const region_stop &stop);

// "o": the position of the byte at the other end of the first named byte of
// positions [top, top + row): A's place for B's moved or copied bytes, B's
// for A's moved bytes; none when the row holds no named byte.
std::optional<uint64_t> other_end(const std::vector<stretch> &stretches,
                                  const std::vector<named_span> &spans, uint64_t top, uint64_t row);

// What "o" says where there is no block to go from.
constexpr const char *NO_MOVED_BLOCK = "No moved block here";
