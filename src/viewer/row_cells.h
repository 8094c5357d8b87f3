// One screen row of both sides' byte cells, as the byte rows put them.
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
row_cells make_row_cells(size_t per_row, byte_mode mode);

// Byte i of the row: both sides' cells, coloured by how the two compare;
// every second byte of a row is bold, on both sides. Defined here so that it
// is inlined: it runs for every byte shown.
inline void put_byte_cells(row_cells &cells, size_t i, bool has_a, uint8_t a, bool has_b,
                           uint8_t b) {
    const bool bold = i % 2 == 1;
    const frame_cell blank_a{' ', static_cast<look>(byte_pair(has_a, a, has_b, b)), bold};
    const frame_cell blank_b{' ', static_cast<look>(byte_pair(has_b, b, has_a, a)), bold};
    // Both cells of a byte blank in its look, then its text where it has one.
    frame_cell *cell_a = &cells.a[2 * i];
    frame_cell *cell_b = &cells.b[2 * i];
    cell_a[0] = blank_a;
    cell_a[1] = blank_a;
    cell_b[0] = blank_b;
    cell_b[1] = blank_b;
    if (has_a) {
        cell_a[0].ch = cells.text[a][0];
        cell_a[1].ch = cells.text[a][1];
    }
    if (has_b) {
        cell_b[0].ch = cells.text[b][0];
        cell_b[1].ch = cells.text[b][1];
    }
    if (cells.with_text) {
        // Beside the hex cells, each byte as a character in its cell's look, never bold.
        cells.chars_a[i] = frame_cell{has_a ? byte_character(a) : ' ', blank_a.role};
        cells.chars_b[i] = frame_cell{has_b ? byte_character(b) : ' ', blank_b.role};
    }
}

// Puts the row's cells into the frame at the columns of the layout.
void draw_row_cells(screen_frame &frame, const row_cells &cells, int row, const row_layout &g);
