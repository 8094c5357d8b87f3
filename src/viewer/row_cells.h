// One screen row of both sides' byte cells, shared by the byte rows at the
// same offsets and those of the aligned view.
#pragma once

#include "screen_frame.h"
#include "viewer.h"

#include <vector>

// Each side of a row goes into the frame as one run of cells that carry
// their own look and weight: the same cells as putting them one by one, at a
// fraction of the cost on wide screens. The text of a present byte depends
// on its value alone, so it is looked up.
struct row_cells {
    char text[256][2];
    bool with_text; // hex with text: each byte also as a character beside the hex
    std::vector<frame_cell> a, b, chars_a, chars_b;
};

// Cells for rows of per_row bytes in the mode.
row_cells make_row_cells(size_t per_row, int mode);

// Byte i of the row: both sides' cells, coloured by how the two compare;
// every second byte of a row is bold, on both sides.
void put_byte_cells(row_cells &cells, size_t i, bool has_a, uint8_t a, bool has_b, uint8_t b);

// Puts the row's cells into the frame at the columns of the layout.
void draw_row_cells(screen_frame &frame, const row_cells &cells, int row, const row_layout &g);
