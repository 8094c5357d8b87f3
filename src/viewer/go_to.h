// Going anywhere: an offset typed in, the ends of the extent, a screenful
// back or forward. Pure rules on plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Where Page Down, pressed again and again from 0, comes to rest (so that
// Page Down there changes nothing).
uint64_t end_offset(int column_units, uint64_t max_size);

// Where End goes: the last full screen of `rows` byte rows, whose last row
// holds the extent's last byte; 0 for an empty extent.
uint64_t last_screen_offset(int column_units, uint64_t max_size, int rows);

// top_offset kept within the scroll rules' reach after the extent shrank:
// no further on than where Page Down comes to rest.
uint64_t clamp_to_scrolling(uint64_t top_offset, int column_units, uint64_t max_size);

// top_offset after `rows` steps of the row scroll rule back or forward: a
// screenful for Space and "b", stopping where Page Up and Page Down stop.
uint64_t page_back(uint64_t top_offset, int column_units, int rows);
uint64_t page_forward(uint64_t top_offset, int column_units, uint64_t max_size, int rows);
