// The shift keys: "]", "[", "}", "{", "=" and "s" with the shift typed in its
// prompt. The rules they follow are in shift.cpp.
#include "shift_keys.h"

#include "aligned_view.h"
#include "offsets.h"
#include "shift.h"

after_key open_shift(viewer_state &state) {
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
    if (pairing(*shift) == pairing_of(state)) {
        return after_key::redraw;
    }
    leave_alignment(state);
    state.shift = *shift;
    set_extent_for_shift(state);
    return after_key::rebuild;
}

after_key change_shift(viewer_state &state, int key) {
    const int64_t before = state.shift;
    apply_shift_key(state, key);
    return state.shift == before ? after_key::redraw : after_key::rebuild;
}
