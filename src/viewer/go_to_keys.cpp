// The keys that go anywhere: "g" and the offset typed in its prompt, Home,
// End, Space and "b". The rules they follow are in go_to.cpp.
#include "go_to_keys.h"

#include "go_to.h"
#include "layout.h"
#include "offsets.h"
#include "viewer.h"

#include <algorithm>

namespace {

// How many byte rows the current view shows.
int rows_shown(const viewer_state &state) {
    return byte_rows_shown(layout_for(state));
}

int column_units_of(const viewer_state &state) {
    return row_geometry(state).column_units;
}

} // namespace

after_key open_go_to(viewer_state &state) {
    state.prompt = {prompt_kind::go_to, ""};
    return after_key::redraw;
}

void go_to_typed(viewer_state &state, const std::string &text) {
    if (text.empty()) {
        return; // nothing typed: as if the prompt had been left
    }
    // The text names an offset of A: under a shift a position (past A's end
    // too), along spelt-out stretches A's own byte.
    const pairing b = pairing_of(state);
    const std::optional<go_to_target> to =
        parse_go_to(text, a_offset_at(b, state.top_offset), a_offset_at(b, state.max_size));
    if (!to) {
        state.message = refusal_text("Not an offset: ", text);
        return;
    }
    // Past A's end the last row is the last position.
    const uint64_t last = state.max_size > 0 ? state.max_size - 1 : 0;
    const uint64_t at = to->past_end || a_offset_at(b, state.max_size) == 0
                            ? last
                            : std::min(position_of_a(b, to->at), last);
    // On the grid the rows keep starting at multiples of their width.
    state.top_offset =
        go_to_top(state.top_offset, at, to->direction,
                  state.grid ? row_geometry(state).bytes_per_row : 0, state.max_size);
    if (to->past_end) {
        state.message = PAST_THE_END;
    }
}

after_key go_home(viewer_state &state) {
    state.top_offset = 0; // on the grid too: 0 is a multiple of every row width
    return after_key::redraw;
}

after_key go_end(viewer_state &state) {
    state.top_offset =
        last_screen_offset(column_units_of(state), state.max_size, rows_shown(state));
    return after_key::redraw;
}

after_key screen_forward(viewer_state &state) {
    state.top_offset =
        page_forward(state.top_offset, column_units_of(state), state.max_size, rows_shown(state));
    return after_key::redraw;
}

after_key screen_back(viewer_state &state) {
    state.top_offset = page_back(state.top_offset, column_units_of(state), rows_shown(state));
    return after_key::redraw;
}
