// Shifted data: side B moved against side A by hand, by a byte, a row or a typed shift.
#pragma once

#include "file_reads.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The shift moved by `delta`, without passing the ends of a 64-bit count.
int64_t moved_shift(int64_t shift, int64_t delta);

// The shift a text names, in the syntax of an offset to go to ("+0x200",
// "-100", "4096"; a sign is a direction, not a step from the current shift);
// nothing for anything else, shares of the extent included.
std::optional<int64_t> parse_shift(std::string_view text);

// What the names row shows after side B's name: nothing for no shift,
// otherwise " +0x200" or " -0x10".
std::string shift_label(int64_t shift);
