// Going anywhere: the rules of "g", Home, End, Space and "b".
#include "go_to.h"
#include "offsets.h"

#include "aligned_view.h"
#include "keys.h"
#include "layout.h"
#include "viewer.h"

#include <algorithm>

uint64_t end_offset(int column_units, uint64_t max_size) {
    // From 0, Page Down steps by bytes_per_row while the new top row keeps
    // at least two bytes: the k-th step is taken while k * step <= max_size - 2.
    if (column_units <= 1 || max_size < 2) {
        return 0;
    }
    const auto step = static_cast<uint64_t>(column_units - 1);
    return (max_size - 2) / step * step;
}

uint64_t last_screen_offset(int column_units, uint64_t max_size, int rows) {
    if (column_units <= 1 || max_size == 0 || rows < 1) {
        return 0;
    }
    const auto step = static_cast<uint64_t>(column_units - 1);
    const uint64_t last_row = (max_size - 1) / step * step;
    const uint64_t above = static_cast<uint64_t>(rows - 1) * step;
    return last_row > above ? last_row - above : 0;
}

uint64_t clamp_to_scrolling(uint64_t top_offset, int column_units, uint64_t max_size) {
    return std::min(top_offset, end_offset(column_units, max_size));
}

uint64_t page_back(uint64_t top_offset, int column_units, int rows) {
    for (int i = 0; i < rows; ++i) {
        top_offset = scroll_row_up(top_offset, column_units);
    }
    return top_offset;
}

uint64_t page_forward(uint64_t top_offset, int column_units, uint64_t max_size, int rows) {
    for (int i = 0; i < rows; ++i) {
        top_offset = scroll_row_down(top_offset, column_units, max_size);
    }
    return top_offset;
}

// ---- the keys --------------------------------------------------------------------

namespace {

// How many byte rows the current view shows: five in the mixed view, all
// rows between the names row and the blank row above the bottom bar in the full view.
int rows_shown(const viewer_state &state) {
    return byte_rows_shown(layout_for(state.rows, state.cols, state.view));
}

int column_units_of(const viewer_state &state) {
    return row_geometry(state).column_units;
}

} // namespace

after_key open_go_to(viewer_state &state, loop_context &, const queued_key &) {
    state.prompt = {prompt_kind::go_to, ""};
    return after_key::redraw;
}

void go_to_typed(viewer_state &state, const std::string &text) {
    if (text.empty()) {
        return; // nothing typed: as if the prompt had been left
    }
    if (state.aligned) {
        aligned_go_to(state, text);
        return;
    }
    const std::optional<uint64_t> at = parse_offset(text, state.top_offset, state.max_size);
    if (at) {
        // On the grid the rows keep starting at multiples of their width.
        state.top_offset =
            state.grid ? grid_row_start(*at, row_geometry(state).bytes_per_row) : *at;
    } else {
        state.message = refusal_text("Not an offset: ", text);
    }
}

after_key go_home(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset = 0; // on the grid too: 0 is a multiple of every row width
    return after_key::redraw;
}

after_key go_end(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset =
        last_screen_offset(column_units_of(state), state.max_size, rows_shown(state));
    return after_key::redraw;
}

after_key screen_forward(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset =
        page_forward(state.top_offset, column_units_of(state), state.max_size, rows_shown(state));
    return after_key::redraw;
}

after_key screen_back(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset = page_back(state.top_offset, column_units_of(state), rows_shown(state));
    return after_key::redraw;
}
