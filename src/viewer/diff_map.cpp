// The difference map: one coloured cell per run of offsets over the whole
// extent, its cursor cell, the arrow keys of the mixed view and the mouse.
#include "viewer.h"

#include "aligned_view.h"
#include "layout.h"

#include <algorithm>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <new>
#include <optional>

int map_target_cell(int k, int key, int map_width, int cell_count) {
    switch (key) {
    case KEY_LEFT:
        return k > 0 ? k - 1 : 0;
    case KEY_RIGHT:
        return k < cell_count - 1 ? k + 1 : k;
    case KEY_UP:
        return k - map_width < 0 ? 0 : k - map_width;
    case KEY_DOWN:
        return k + map_width < cell_count ? k + map_width : cell_count - 1;
    default:
        return k;
    }
}

mouse_action decide_mouse(int x, int y, unsigned long bstate, int view, int rows, int cols,
                          int map_width, int cell_count) {
    mouse_action action;
    // The click area spans the map's columns and reaches two rows below the
    // map (the blank row and the names row), where no cell lies.
    const screen_layout l = layout_for(rows, cols, VIEW_MIXED);
    const bool in_area =
        x >= l.map_x && x < l.map_x + l.map_width && y >= l.map_y && y < l.map_click_end;
    if (view != VIEW_MIXED || !in_area) {
        return action;
    }
    const long index = static_cast<long>(y - l.map_y) * map_width + (x - l.map_x);
    const bool on_cell = index < cell_count;
    action.cell = on_cell ? static_cast<int>(index) : 0;
    if (bstate & (BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED)) {
        action.move = on_cell;
    }
    action.open_full = (bstate & BUTTON1_DOUBLE_CLICKED) != 0;
    return action;
}

void move_map_cursor(viewer_state &state, int key) {
    const int k = find_cursor_cell(state.map, state.top_offset);
    const int t = map_target_cell(k, key, state.map.map_width, state.map.cell_count);
    state.top_offset = state.map.cell_start[static_cast<size_t>(t)];
}

void handle_mouse_event(viewer_state &state) {
    MEVENT event;
    if (getmouse(&event) == OK) {
        apply_mouse_event(state, event.x, event.y, event.bstate);
    }
}

void apply_mouse_event(viewer_state &state, int x, int y, unsigned long bstate) {
    const mouse_action action = decide_mouse(x, y, bstate, state.view, state.rows, state.cols,
                                             state.map.map_width, state.map.cell_count);
    if (action.move) {
        state.top_offset = state.map.cell_start[static_cast<size_t>(action.cell)];
    }
    if (action.open_full) {
        state.view = VIEW_FULL;
    }
}

void draw_map(screen_frame &frame, int x, int y, const cell_map &map,
              const std::vector<uint8_t> &states, uint64_t top_offset) {
    // A map row goes in as one run of coloured blanks, each look that of its
    // cell's state; the cursor cell is put over it afterwards, so it shows
    // whatever its state.
    std::vector<frame_cell> cells(static_cast<size_t>(map.map_width));
    for (int r = 0; r < map.map_height; ++r) {
        for (int c = 0; c < map.map_width; ++c) {
            const uint8_t s = states[static_cast<size_t>(r * map.map_width + c)];
            cells[static_cast<size_t>(c)] = frame_cell{' ', static_cast<look>(s)};
        }
        put_cells(frame, r + y, x, cells.data(), map.map_width);
    }
    const int k = find_cursor_cell(map, top_offset);
    put_text(frame, k / map.map_width + y, k % map.map_width + x, " ", look::cursor);
}

void draw_mixed_view(screen_frame &frame, const viewer_state &state, const file_side &side_a,
                     const file_side &side_b) {
    const screen_layout l = layout_for(state);
    if (state.aligned) {
        draw_map(frame, l.map_x, l.map_y, state.map, state.map.cell_states, state.top_offset);
        draw_aligned_rows(frame, state, l.first_byte_row, l.end_byte_row);
        draw_aligned_names_row(frame, state, l.names_row);
        return;
    }
    const row_layout &g = l.row;
    draw_offset_column(frame, l.first_byte_row, l.end_byte_row, state.top_offset, g.digits,
                       g.bytes_per_row);
    // The rows are read first: what they learn about a file's end shows in
    // the map of the same screen.
    const pair_source source = source_of(state);
    draw_byte_rows(frame, l.first_byte_row, l.end_byte_row, source, state.top_offset, g,
                   state.mode);
    const bool end_known = state.ends.a != known_ends::NO_END || state.ends.b != known_ends::NO_END;
    draw_map(frame, l.map_x, l.map_y, state.map,
             end_known ? states_now(state.map, span_now_a(source), span_now_b(source))
                       : state.map.cell_states,
             state.top_offset);
    draw_names_row(frame, l.names_row, side_a, side_b, g, state.shift);
}
