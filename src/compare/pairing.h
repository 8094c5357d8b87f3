// A pairing of positions spelt out stretch by stretch: each stretch A's
// bytes beside B's at one shift, or one side's bytes against a gap. An
// alignment of the whole pair is such a list; a plain shift needs none (see
// `pairing` in file_reads.h). Both sides' offsets only grow with the
// positions, which is what lets a side's failure at one offset end it at
// one position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The number of positions of an alignment.
uint64_t position_count(const std::vector<stretch> &stretches);

// The index of the stretch that holds a position (the last stretch for
// positions past the end; 0 when there is none).
size_t stretch_at(const std::vector<stretch> &stretches, uint64_t position);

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

// The region of positions [first, last] as each side's bytes: A's offset of
// its first byte there (or of A's next byte when it has none) and how many
// of A's bytes the positions hold; likewise B's.
aligned_region region_sides(const std::vector<stretch> &stretches, uint64_t first, uint64_t last);
