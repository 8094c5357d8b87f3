// The viewer state's own small rules: how every comparison reads its files,
// and whether a screen is large enough to draw on.
#include "viewer.h"

#include "aligned_view.h"

pairing pairing_of(const viewer_state &state) {
    // The aligned view reads the pair through the alignment's stretches.
    return state.aligned ? pairing(state.alignment->stretches) : pairing(state.shift);
}

pair_source source_of(const viewer_state &state) {
    return {fileno(state.side_a->stream), fileno(state.side_b->stream), pairing_of(state),
            &state.ends};
}

void set_message(viewer_state &state, std::vector<std::string> forms) {
    state.message = forms.empty() ? std::string() : forms.front();
    state.message_shorter.assign(forms.size() > 1 ? forms.begin() + 1 : forms.end(), forms.end());
}

bool screen_big_enough(int rows, int cols) {
    return rows >= MIN_ROWS && cols >= MIN_COLS;
}
