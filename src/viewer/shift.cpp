// The shift keys: side B moved against side A by a byte, a row or a typed shift.
#include "offsets.h"

#include "aligned_view.h"
#include "go_to.h"
#include "keys.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <curses.h>

void set_extent_for_shift(viewer_state &state) {
    const uint64_t before = state.max_size;
    state.max_size = compared_extent(state.side_a->size, state.side_b->size, state.shift);
    // An offset left beyond a shrunken extent would show nothing, and the
    // scroll keys could not bring it back.
    if (state.max_size < before) {
        state.top_offset =
            clamp_to_scrolling(state.top_offset, row_geometry(state).column_units, state.max_size);
    }
}

bool is_shift_key(int key) {
    return key == ']' || key == '[' || key == '}' || key == '{' || key == '=';
}

void apply_shift_key(viewer_state &state, int key) {
    leave_alignment(state); // the shift keys work on the fixed offsets
    const int64_t row = row_geometry(state).bytes_per_row;
    switch (key) {
    case ']':
        state.shift = moved_shift(state.shift, 1);
        break;
    case '[':
        state.shift = moved_shift(state.shift, -1);
        break;
    case '}':
        state.shift = moved_shift(state.shift, std::max<int64_t>(row, 1));
        break;
    case '{':
        state.shift = moved_shift(state.shift, -std::max<int64_t>(row, 1));
        break;
    default:
        state.shift = 0;
        break;
    }
    set_extent_for_shift(state);
}

after_key open_shift(viewer_state &state, loop_context &, const queued_key &) {
    state.prompt = {prompt_kind::shift, ""};
    return after_key::redraw;
}

after_key shift_typed(viewer_state &state, const std::string &text) {
    if (text.empty()) {
        return after_key::redraw; // nothing typed: as if the prompt had been left
    }
    const std::optional<int64_t> shift = parse_shift(text);
    if (!shift) {
        state.message = refusal_text("Not a shift: ", text);
        return after_key::redraw;
    }
    if (*shift == state.shift && !state.aligned) {
        return after_key::redraw;
    }
    leave_alignment(state);
    state.shift = *shift;
    set_extent_for_shift(state);
    return after_key::rebuild;
}

after_key change_shift(viewer_state &state, loop_context &, const queued_key &q) {
    const int64_t before = state.shift;
    apply_shift_key(state, q.key);
    return state.shift == before ? after_key::redraw : after_key::rebuild;
}
