// The values panel ("x"): what the bytes at the top row's first position
// mean as numbers and as text, in both files side by side, so that a changed
// count or a changed table entry reads as the number it is.
#pragma once

#include "screen_frame.h"

#include <cstdint>
#include <string>
#include <vector>

struct viewer_state;

// Bytes a side's values are read from: the widest number takes 8, the text 16.
constexpr size_t VALUE_BYTES = 16;

// One side's bytes at the top position: whether the side has a byte there
// (not against a gap, not past its end), that byte's offset in its file, and
// up to VALUE_BYTES bytes from it (fewer at the file's end).
struct value_bytes {
    bool present = false;
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
};

// One row of the panel: what it shows, A's text and B's, and whether B's
// differs from A's (drawn in the look of a difference).
struct value_row {
    std::string label;
    std::string a;
    std::string b;
    bool differs = false;
};

// The rows of the panel, header first ("values", "A 0x1a4", "B 0x1a4"), then
// u8, s8, u16, s16, u32, s32, u64, s64, f32, f64 (each wider one in little
// endian, then big endian) and the bytes as UTF-8 text ("utf-8"). A side
// without a byte there says "no byte" in every row; a type wider than the
// bytes left before the file's end shows a dash. `utf8_screen`: the screen
// shows UTF-8 (else the text keeps ASCII alone, and the dash is '-').
std::vector<value_row> value_table(const value_bytes &a, const value_bytes &b, bool utf8_screen);

// How many rows the whole panel takes: its header and one row per value.
constexpr int VALUE_PANEL_ROWS = 20;

// Both sides' bytes at the top position of the state: at the same offsets
// (B's through the shift), or in the aligned view each side's own byte of
// the position.
value_bytes top_value_bytes(const viewer_state &state, bool side_b);

// Draws the panel's first `rows` rows from screen row `first_row`: the
// header in the bars' look, the values plain, B's that differ from A's as
// differing bytes are.
void draw_values_panel(screen_frame &frame, const viewer_state &state, int first_row, int rows);
