// The rules of the shift: side B moved against side A by a byte or a row,
// and the extent that a shift gives (its keys are in shift_keys.cpp).
#include "shift.h"

#include "aligned_view.h"
#include "go_to.h"
#include "offsets.h"

#include <algorithm>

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
