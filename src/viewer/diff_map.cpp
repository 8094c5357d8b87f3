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

void draw_mixed_view(screen_frame &frame, const viewer_state &state, const file_side &side_a,
                     const file_side &side_b) {
    const screen_layout l = layout_for(state);
    if (state.aligned) {
        // Cells different only by moved or copied bytes, told by the index of
        // the pass that built the map over the same positions.
        const pair_source source = source_of(state);
        const std::vector<named_span> spans =
            named_spans(stretches_of(state), state.alignment->blocks);
        const bool told = !spans.empty() && state.index &&
                          state.index->b_pairing == source.b_pairing &&
                          state.index->extent == state.max_size;
        draw_map(frame, l.map_x, l.map_y, state.map,
                 told ? states_with_moves(state.map.cell_states, state.map.cell_start,
                                          state.max_size, spans, *state.index, source)
                      : state.map.cell_states,
                 state.top_offset, state.monochrome);
        draw_aligned_rows(frame, state, l.first_byte_row, l.end_byte_row);
        draw_aligned_names_row(frame, state, l.names_row);
        draw_values_panel(frame, state, l.values_row, l.values_rows);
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
             state.top_offset, state.monochrome);
    draw_names_row(frame, l.names_row, side_a, side_b, g, state.shift, state.top_offset);
    draw_values_panel(frame, state, l.values_row, l.values_rows);
}
