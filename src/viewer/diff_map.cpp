// The difference map drawn: one coloured cell per run of offsets over the
// whole extent and its cursor cell, with the byte rows of the mixed view
// (the map's keys and mouse rules are in map_cursor.cpp).
#include "viewer.h"

#include "aligned_view.h"
#include "layout.h"
#include "moved_view.h"
#include "values_panel.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>

char map_cell_character(uint8_t cell_state, bool monochrome) {
    if (!monochrome) {
        return ' ';
    }
    switch (cell_state) {
    case CELL_SAME:
        return '.';
    case CELL_DIFFERENT:
        return '#';
    case CELL_MOVED:
        return 'm';
    default:
        return ' ';
    }
}

void draw_map(screen_frame &frame, int x, int y, const cell_map &map,
              const std::vector<uint8_t> &states, uint64_t top_offset, bool monochrome) {
    // A map not built yet (the viewer opening aligned) has no cells to draw.
    if (map.cell_count == 0) {
        return;
    }
    // A map row goes in as one run of cells, each look that of its cell's
    // state; the cursor cell is put over it afterwards, so it shows whatever
    // its state.
    std::vector<frame_cell> cells(static_cast<size_t>(map.map_width));
    for (int r = 0; r < map.map_height; ++r) {
        for (int c = 0; c < map.map_width; ++c) {
            const uint8_t s = states[static_cast<size_t>(r * map.map_width + c)];
            cells[static_cast<size_t>(c)] =
                frame_cell{map_cell_character(s, monochrome), static_cast<look>(s)};
        }
        put_cells(frame, r + y, x, cells.data(), map.map_width);
    }
    const int k = find_cursor_cell(map, top_offset);
    put_text(frame, k / map.map_width + y, k % map.map_width + x, monochrome ? "+" : " ",
             look::cursor);
}

namespace {

// The map's cells as the pairing shown tells them now.
// Cells different only by named bytes, told by the index of the pass that
// built the map over the same positions.
bool index_of_pairing(const viewer_state &state, const pair_source &source) {
    return state.index && state.index->b_pairing == source.b_pairing &&
           state.index->extent == state.max_size;
}

std::vector<uint8_t> map_states(const viewer_state &state, const pair_source &source,
                                const std::vector<named_span> &spans) {
    // What the readings found of a file's end since the build (the rows of
    // the same screen included, read first) shows at once; the moved cells
    // are then told again over what the files now deliver.
    const bool end_known = state.ends.a != known_ends::NO_END || state.ends.b != known_ends::NO_END;
    if (end_known) {
        std::vector<uint8_t> states = states_now(state.map, span_now_a(source), span_now_b(source));
        if (!spans.empty() && index_of_pairing(state, source)) {
            states = states_with_moves(states, state.map.cell_start, state.max_size, spans,
                                       *state.index, source);
        }
        return states;
    }
    // Otherwise as the build left them.
    if (!spans.empty() && state.moved_states.size() == state.map.cell_states.size() &&
        index_of_pairing(state, source)) {
        return state.moved_states;
    }
    return state.map.cell_states;
}

} // namespace

std::vector<uint8_t> moved_states_of(const viewer_state &state) {
    const pair_source source = source_of(state);
    const std::vector<named_span> &spans = named_spans_of(state);
    if (spans.empty() || !index_of_pairing(state, source)) {
        return {};
    }
    return states_with_moves(state.map.cell_states, state.map.cell_start, state.max_size, spans,
                             *state.index, source);
}

void draw_mixed_view(screen_frame &frame, const viewer_state &state, const file_side &side_a,
                     const file_side &side_b) {
    const screen_layout l = layout_for(state);
    const pair_source source = source_of(state);
    const std::vector<named_span> &spans = named_spans_of(state);
    // The rows are read first: what they learn about a file's end shows in
    // the map of the same screen.
    draw_rows(frame, l.first_byte_row, l.end_byte_row, source, state.top_offset, l.row, state.mode,
              spans);
    draw_map(frame, l.map_x, l.map_y, state.map, map_states(state, source, spans), state.top_offset,
             state.monochrome);
    draw_names_row(frame, l.names_row, side_a, side_b, l.row, source.b_pairing, state.top_offset);
    draw_values_panel(frame, state, l.values_row, l.values_rows);
}
