// The aligned view: both files laid out along the alignment of the whole
// pair, position by position, each side with its own row labels.
#pragma once

#include "alignment.h"
#include "moved_view.h"
#include "named_blocks.h"
#include "viewer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The alignment the viewer keeps, and what it knew of the files when it was made.
struct aligned_pairing {
    uint64_t pieces = 0;
    std::shared_ptr<const std::vector<stretch>> stretches;
    std::vector<named_block> blocks; // moved and copied, in B's order
    std::vector<named_span> spans;   // their bytes' positions (named_spans), made once
    uint64_t size_a = 0;
    uint64_t size_b = 0;
    int64_t changed_a = 0; // modification times in nanoseconds: a file that
    int64_t changed_b = 0; // changed needs a new alignment
};

// What "i" says of an alignment whose `moved` bytes of B were named moved or
// copied, and `moved_away` bytes of A moved: those are neither inserted nor
// removed. Longest form first ("Aligned in 3 pieces: 10 changed, 5 inserted,
// 0 removed, 0 moved | A 100 B 105 bytes"); the shorter forms have fewer
// words, never fewer counts or sizes.
std::vector<std::string> alignment_text(uint64_t pieces, const alignment_counts &counts,
                                        uint64_t moved, uint64_t moved_away, uint64_t size_a,
                                        uint64_t size_b);

// The offset the top bar shows: A's offset at the top position (under a
// shift the position itself; along a pairing with gaps A's offset of the top
// row's first A byte, or of A's next byte when the row has none).
uint64_t shown_offset(const viewer_state &state);

// B's offset beside it along a pairing with gaps, by the same rule: of the
// top row's first B byte, or of B's next byte when the row has none.
uint64_t aligned_top_label_b(const viewer_state &state);

// The stretches of the alignment kept.
const std::vector<stretch> &stretches_of(const viewer_state &state);

// Back to the fixed offsets with no shift, A's top offset kept in view.
void leave_alignment(viewer_state &state);

// The named bytes of the pairing shown (moved_view.h): the moved and copied
// blocks of an alignment; a shift names none.
const std::vector<named_span> &named_spans_of(const viewer_state &state);

// The map's states with the cells that differ only by named bytes marked
// CELL_MOVED, from the index of the pass that built the map over the
// pairing shown; empty when that pairing names nothing or the index is of
// another.
std::vector<uint8_t> moved_states_of(const viewer_state &state);
