// A key while the prompt is open: it edits the text (with the bell for a
// refused key), or closes the prompt and hands its text to the concern
// that opened it. The editing rules are in prompt.cpp.
#include "prompt_keys.h"

#include "export_keys.h"
#include "go_to_keys.h"
#include "search_keys.h"
#include "shift_keys.h"
#include "terminal.h"

namespace {

// Applies one key, with the bell for a refused one.
prompt_outcome edit_with_bell(viewer_state &state, int key) {
    const prompt_outcome outcome = edit_prompt(state.prompt, key);
    // A paste with many refused bytes rings once, not once a byte.
    if (rings_bell(state.prompt, outcome == prompt_outcome::refused,
                   std::chrono::steady_clock::now())) {
        ring_bell();
    }
    return outcome;
}

// A paste arrives as a burst of keys: those already waiting are edited in
// before the screen is drawn again, rather than one redraw each. A key that
// closes the prompt, a resize or a mouse event waits its turn in the queue.
void take_waiting_keys(viewer_state &state, loop_context &loop) {
    if (!loop.queued.empty()) {
        return; // keys read ahead come first, in their order
    }
    for (key_event event; (event = poll_event()).key != NO_KEY;) {
        if (closes_prompt(event.key) || event.key == RESIZE_EVENT || event.key == MOUSE_EVENT) {
            loop.queued.push_back(event);
            break;
        }
        edit_with_bell(state, event.key);
    }
}

} // namespace

after_key prompt_key(viewer_state &state, loop_context &loop, const key_event &event) {
    if (event.key == MOUSE_EVENT) {
        return after_key::redraw; // the mouse has nothing to say to a prompt
    }
    const prompt_outcome outcome = edit_with_bell(state, event.key);
    if (outcome != prompt_outcome::cancelled && outcome != prompt_outcome::entered) {
        take_waiting_keys(state, loop);
        return after_key::redraw;
    }
    const prompt_state closed = state.prompt;
    state.prompt = {};
    if (outcome == prompt_outcome::entered) {
        if (closed.kind == prompt_kind::shift) {
            return shift_typed(state, closed.text);
        }
        if (closed.kind == prompt_kind::export_region) {
            export_typed(state, loop, closed.text);
        } else if (closed.kind == prompt_kind::go_to) {
            go_to_typed(state, closed.text);
        } else {
            find_typed(state, loop, closed.kind == prompt_kind::find_forward, closed.text);
        }
    }
    return after_key::redraw;
}
