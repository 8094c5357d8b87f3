// Offsets and shifts as the user types them, and a shift as the screen shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The offset a go-to text names, clamped to 0 ... max_size - 1 (max_size
// is the extent compared; 0 when it is 0); nothing when the text is not an offset. Accepted, with
// blanks around it: "0x" and hex digits (either case), or decimal digits,
// either of them with an optional suffix k, M, G or T (binary multiples:
// "64k" is 0x10000) and after an optional "+" or "-" (relative
// to top_offset); or a decimal number, possibly with a fraction, and "%"
// (that share of max_size: "1.5%"). Values past 64 bits are not offsets.
std::optional<uint64_t> parse_offset(std::string_view text, uint64_t top_offset, uint64_t max_size);

// What a text typed for "g" asks: the offset as parse_offset gives it, the
// way it moves (1 for "+", -1 for "-", 0 for an offset from the start), and
// whether the offset asked for lies past the extent's end (and was cut to
// its last byte); nothing when the text is not an offset.
struct go_to_target {
    uint64_t at;
    int direction;
    bool past_end;
};
std::optional<go_to_target> parse_go_to(std::string_view text, uint64_t top_offset,
                                        uint64_t max_size);

// The shift moved by `delta`, without passing the ends of a 64-bit count.
int64_t moved_shift(int64_t shift, int64_t delta);

// The shift a text names, in the syntax of an offset to go to ("+0x200",
// "-100", "4096"; a sign is a direction, not a step from the current shift);
// nothing for anything else, shares of the extent included.
std::optional<int64_t> parse_shift(std::string_view text);

// What the names row shows after side B's name: nothing for no shift,
// otherwise " +0x200" or " -0x10".
std::string shift_label(int64_t shift);
