// The key of moved and copied blocks: "o" goes to a block's other end.
#include "moved_keys.h"

#include "aligned_view.h"
#include "moved_view.h"
#include "terminal.h"

after_key go_to_other_end(viewer_state &state) {
    std::optional<uint64_t> to;
    if (pairing_of(state).spelt_out() && state.alignment) {
        const std::vector<stretch> &s = stretches_of(state);
        const int per_row = row_geometry(state).bytes_per_row;
        to = other_end(s, state.alignment->spans, state.top_offset,
                       static_cast<uint64_t>(per_row > 0 ? per_row : 1));
    }
    if (!to) {
        ring_bell();
        state.message = NO_MOVED_BLOCK;
        return after_key::redraw;
    }
    state.top_offset = *to;
    return after_key::redraw;
}
