// Where everything stands on the screen: one record computed from the
// screen's size, the view and the row settings, asked by every rule and
// every drawing that needs a row or a column.
#pragma once

#include "viewer.h"

struct screen_layout {
    int rows = 0; // screen height
    int cols = 0; // screen width

    int top_bar = 0;      // the title and the offset label
    int title_col = 0;    // the title's first column on the top bar
    int title_width = 0;  // columns the title takes on the top bar before it goes on below
    int title_row = 0;    // where a long title goes on, from column 0
    int offset_end = 0;   // the offset label ends just before this column
    int bottom_bar = 0;   // the status text, a message, a prompt or a long task's progress
    int bar_text_col = 0; // where the bottom bar's text starts
    int prompt_col = 0;   // where the prompt's label starts
    int prompt_width = 0; // columns for the prompt's label and text: the last one stays
                          // free for the cursor

    // The map's rectangle: the same in both views, since the map is built
    // for it whichever view shows.
    int map_x = 0;
    int map_y = 0;
    int map_width = 0;
    int map_height = 0;
    int map_click_end = 0; // the mouse's area ends before this row: the map,
                           // the blank row below it and the names row

    int names_row = 0;      // the base names above both byte columns
    int first_byte_row = 0; // the byte rows: first_byte_row to end_byte_row - 1
    int end_byte_row = 0;
    row_layout row{}; // the columns of one byte row

    // The values panel ("x"), when shown: rows values_row to values_row +
    // values_rows - 1, in place of the map's lowest rows (the mixed view) or
    // of the lowest byte rows (the full view); values_rows is 0 when hidden.
    int values_row = 0;
    int values_rows = 0;

    int help_first_row = 0; // the help panel: rows help_first_row to help_last_row,
    int help_last_row = 0;  // help_width columns from help_col
    int help_col = 0;
    int help_width = 0;
};

// The layout of a screen of rows x cols in a view (VIEW_MIXED or VIEW_FULL),
// with byte rows for the mode, the grid flag, the labels' hex digits and,
// with `label_b` (the aligned view), a label column for side B, and with
// `values` the values panel: it takes up to VALUE_PANEL_ROWS rows, leaving at
// least three rows of the map and three byte rows (it shows the types that fit).
screen_layout layout_for(int rows, int cols, view_kind view, byte_mode mode = MODE_ASCII,
                         bool grid = false, int digits = 1, bool label_b = false,
                         bool values = false);

// The layout of the viewer's current screen, view, mode, grid and values
// panel; in the aligned view the labels give offsets in the files, not positions.
screen_layout layout_for(const viewer_state &state);

// How many byte rows a layout shows.
int byte_rows_shown(const screen_layout &l);
