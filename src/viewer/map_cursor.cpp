// The map's cursor and mouse rules: where an arrow key moves the cursor
// cell, what a click, a double click or the wheel does, and all applied to
// the state.
#include "key_event.h"
#include "layout.h"
#include "viewer.h"

int map_target_cell(int k, int key, int map_width, int cell_count) {
    switch (key) {
    case LEFT_KEY:
        return k > 0 ? k - 1 : 0;
    case RIGHT_KEY:
        return k < cell_count - 1 ? k + 1 : k;
    case UP_KEY:
        return k - map_width < 0 ? 0 : k - map_width;
    case DOWN_KEY:
        return k + map_width < cell_count ? k + map_width : cell_count - 1;
    default:
        return k;
    }
}

mouse_action decide_mouse(int x, int y, unsigned buttons, view_kind view, int rows, int cols,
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
    if ((buttons & (MOUSE_CLICKED | MOUSE_DOUBLE_CLICKED)) != 0) {
        action.move = on_cell;
    }
    action.open_full = (buttons & MOUSE_DOUBLE_CLICKED) != 0;
    return action;
}

wheel_action decide_wheel(int x, int y, unsigned buttons, view_kind view, int rows, int cols,
                          int map_height) {
    wheel_action action;
    const int notch = (buttons & MOUSE_WHEEL_DOWN) != 0 ? 1
                      : (buttons & MOUSE_WHEEL_UP) != 0 ? -1
                                                        : 0;
    const screen_layout l = layout_for(rows, cols, VIEW_MIXED);
    const bool over_map = view == VIEW_MIXED && x >= l.map_x && x < l.map_x + l.map_width &&
                          y >= l.map_y && y < l.map_y + map_height;
    if (over_map) {
        action.map_rows = notch;
    } else {
        action.byte_rows = notch * WHEEL_ROWS;
    }
    return action;
}

void move_map_cursor(viewer_state &state, int key) {
    const int k = find_cursor_cell(state.map, state.top_offset);
    const int t = map_target_cell(k, key, state.map.map_width, state.map.cell_count);
    state.top_offset = state.map.cell_start[static_cast<size_t>(t)];
}

void apply_mouse_event(viewer_state &state, int x, int y, unsigned buttons) {
    if ((buttons & (MOUSE_WHEEL_UP | MOUSE_WHEEL_DOWN)) != 0) {
        const wheel_action wheel =
            decide_wheel(x, y, buttons, state.view, state.rows, state.cols, state.map.map_height);
        if (wheel.map_rows != 0) {
            move_map_cursor(state, wheel.map_rows < 0 ? UP_KEY : DOWN_KEY);
        }
        for (int i = 0; i < wheel.byte_rows; ++i) {
            scroll_row_down(state);
        }
        for (int i = 0; i > wheel.byte_rows; --i) {
            scroll_row_up(state);
        }
        return;
    }
    const screen_layout l = layout_for(state);
    if (state.view == VIEW_MIXED && y >= l.values_row && y < l.values_row + l.values_rows) {
        return; // the values panel, below the map's last row, takes no clicks
    }
    const mouse_action action = decide_mouse(x, y, buttons, state.view, state.rows, state.cols,
                                             state.map.map_width, state.map.cell_count);
    if (action.move) {
        state.top_offset = state.map.cell_start[static_cast<size_t>(action.cell)];
    }
    if (action.open_full) {
        state.view = VIEW_FULL;
    }
}
