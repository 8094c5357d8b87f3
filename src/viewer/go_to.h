// Going anywhere: an offset typed in, the ends of the extent, a screenful
// back or forward. Pure rules on plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What "g" says when the offset typed lies past the end (it goes to the last row).
constexpr const char *PAST_THE_END = "Past the end: at the last row";

// Where Page Down, pressed again and again from 0, comes to rest (so that
// Page Down there changes nothing).
uint64_t end_offset(int column_units, uint64_t max_size);

// Where End goes: the last full screen of `rows` byte rows, whose last row
// holds the extent's last byte; 0 for an empty extent.
uint64_t last_screen_offset(int column_units, uint64_t max_size, int rows);

// Where "g" puts the top row, from `from`, for `at` (within an extent of
// `extent`) reached by a move in `direction` (1 forward, -1 back, 0 an
// offset from the start): rounded down to a row of `row_width` bytes (0:
// no grid), except that a relative move never goes the other way: forward,
// rounding that would come back to `from` or before takes the next row
// instead, or stays when there is none.
uint64_t go_to_top(uint64_t from, uint64_t at, int direction, int row_width, uint64_t extent);

// top_offset kept within the scroll rules' reach after the extent shrank:
// no further on than where Page Down comes to rest.
uint64_t clamp_to_scrolling(uint64_t top_offset, int column_units, uint64_t max_size);

// top_offset after `rows` steps of the row scroll rule back or forward: a
// screenful for Space and "b", stopping where Page Up and Page Down stop.
uint64_t page_back(uint64_t top_offset, int column_units, int rows);
uint64_t page_forward(uint64_t top_offset, int column_units, uint64_t max_size, int rows);
