// Going anywhere: an offset typed in, the ends of the extent, a screenful
// back or forward. Pure rules on plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The offset a go-to text names, clamped to 0 ... max_size - 1 (0 when
// max_size is 0); nothing when the text is not an offset. Accepted: "0x" and
// hex digits (either case), or decimal digits, either of them after an
// optional "+" or "-" (relative to top_offset); or decimal digits and "%"
// (that share of max_size). Values past 64 bits are not offsets.
std::optional<uint64_t> parse_offset(std::string_view text, uint64_t top_offset, uint64_t max_size);

// Where End goes: the offset that Page Down, pressed again and again from 0,
// reaches (so that Page Down there changes nothing).
uint64_t end_offset(int column_units, uint64_t max_size);

// top_offset after `rows` steps of the row scroll rule back or forward: a
// screenful for Space and "b", stopping where Page Up and Page Down stop.
uint64_t page_back(uint64_t top_offset, int column_units, int rows);
uint64_t page_forward(uint64_t top_offset, int column_units, uint64_t max_size, int rows);
