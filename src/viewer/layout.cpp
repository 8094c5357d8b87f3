// The screen's layout: every row and column that the rules and the drawing
// use is decided here, from the screen's size, the view and the row settings.
#include "layout.h"

#include "values_panel.h"

#include <algorithm>

screen_layout layout_for(int rows, int cols, view_kind view, byte_mode mode, bool grid, int digits,
                         bool label_b, bool values) {
    screen_layout l;
    l.rows = rows;
    l.cols = cols;
    l.top_bar = 0;
    l.title_col = 2;
    l.title_width = cols - 2;
    l.title_row = 1; // blank otherwise: the body starts below it
    l.offset_end = cols - 2;
    l.bottom_bar = rows - 1;
    l.bar_text_col = 2;
    l.prompt_col = 2;
    l.prompt_width = cols - 3;
    // Two blank columns at each side of the map; below it nine rows: a blank
    // one, the names row, five byte rows, a blank one and the bottom bar.
    l.map_x = 2;
    l.map_y = 2;
    l.map_width = cols - 4;
    l.map_height = rows - 11;
    l.map_click_end = l.map_y + l.map_height + 2;
    if (view == VIEW_MIXED) {
        l.names_row = rows - 8;
        l.first_byte_row = rows - 7;
    } else {
        l.names_row = 2;
        l.first_byte_row = 3;
    }
    // One blank row between the byte rows and the bottom bar.
    l.end_byte_row = rows - 2;
    // The values panel takes the map's lowest rows, in both views (the map
    // is the same in both); in the full view it takes the lowest byte rows.
    constexpr int KEEP = 3;
    const int panel_in_map = values ? std::clamp(l.map_height - KEEP, 0, VALUE_PANEL_ROWS) : 0;
    l.map_height -= panel_in_map;
    l.map_click_end = l.map_y + l.map_height + 2;
    if (view == VIEW_MIXED) {
        l.values_rows = panel_in_map;
        l.values_row = l.map_y + l.map_height;
    } else if (values) {
        l.values_rows = std::clamp(l.end_byte_row - l.first_byte_row - KEEP, 0, VALUE_PANEL_ROWS);
        l.end_byte_row -= l.values_rows;
        l.values_row = l.end_byte_row;
    }
    l.row = layout_rows(cols, digits, mode, grid, label_b);
    l.help_first_row = 2;
    l.help_last_row = rows - 3;
    l.help_col = 2;
    l.help_width = cols - 4;
    return l;
}

screen_layout layout_for(const viewer_state &state) {
    // A pairing with gaps labels each side's rows with its own offsets, so
    // B has a label column; under a shift the labels are the positions.
    const bool own_labels = pairing_of(state).spelt_out();
    const uint64_t largest =
        own_labels ? std::max(state.side_a->size, state.side_b->size) : state.max_size;
    return layout_for(state.rows, state.cols, state.view, state.mode, state.grid,
                      label_digits(largest), own_labels, state.values);
}

int byte_rows_shown(const screen_layout &l) {
    return l.end_byte_row - l.first_byte_row;
}
