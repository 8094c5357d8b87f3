// Moved and copied blocks of an alignment: stretches of B that stand
// against a gap (inserted) and equal, byte for byte, a stretch of A. Found
// among the matches the chain left out and by matching the inserted bytes
// with the removed ones, checked on the files, and grown to their exact
// edges; where a gap could stand elsewhere at the same cost, it is placed so
// that a block is named whole.
#pragma once

#include "alignment.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The fewest bytes a moved or copied block holds.
constexpr uint64_t NAMED_BLOCK_MIN = 64;

// moved: A's bytes stand against a gap too (removed there, inserted here);
// copy: A's bytes are still paired where they were.
enum class block_kind : uint8_t { moved, copy };

// B's bytes [b, b + length) were inserted and equal A's [a, a + length).
struct named_block {
    block_kind kind;
    uint64_t a;
    uint64_t b;
    uint64_t length;
    bool operator==(const named_block &) const = default;
};

// An alignment's pieces and its moved and copied blocks, in B's order,
// never overlapping in B.
struct named_alignment {
    std::vector<piece> pieces;
    std::vector<named_block> blocks;
};

// align_files, then the blocks its chain left out that are moves or copies;
// its pieces may differ from align_files' only where a gap was moved over
// equal bytes, with as many bytes differing.
task_result<named_alignment> align_and_name(int fd_a, int fd_b, const task_progress &progress = {},
                                            const align_settings &settings = {});

// The bytes of B named moved or copied.
uint64_t named_bytes(const std::vector<named_block> &blocks);
// The bytes of A named moved away (a removed stretch of A that reappears in B).
uint64_t moved_away_bytes(const std::vector<named_block> &blocks);

// The moved blocks of `blocks` in A's order, as moved_list_lines wants them.
std::vector<named_block> moved_by_a(const std::vector<named_block> &blocks);

// What a part of a region of an alignment is: plain, or B's bytes named
// moved or copied from A, or A's bytes named moved into B.
enum class named_kind : uint8_t { plain, moved_from, copy_of, moved_to };

// One part of a region: its offsets and lengths, what it is, and for a named
// part the offset of its bytes on the other side (A's for moved_from and
// copy_of, B's for moved_to).
struct named_part {
    aligned_region region;
    named_kind kind;
    uint64_t other;
};

// The listing's name of a part's kind: "moved-from", "copy-of", "moved-to";
// null for a plain part.
const char *named_kind_name(named_kind kind);

// Tells `part` each part of a region of an alignment in order: the region
// whole, or, where an inserted or removed region holds named blocks, its side
// cut at the blocks' edges. `blocks` in B's order, `moved` in A's.
void for_each_named_part(const aligned_region &r, const std::vector<named_block> &blocks,
                         const std::vector<named_block> &moved,
                         const std::function<void(const named_part &)> &part);
