// Viewer set-up and event loop: the terminal opened, colours or monochrome,
// the size test, one key event read per turn, each key's action (key_table.h) mapped
// to its handler, and the whole-screen redraw.
#include "aligned_keys.h"
#include "aligned_view.h"
#include "changed_files.h"
#include "export_keys.h"
#include "go_to_keys.h"
#include "help.h"
#include "key_table.h"
#include "long_tasks.h"
#include "moved_keys.h"
#include "present.h"
#include "prompt_keys.h"
#include "search_keys.h"
#include "shift_keys.h"
#include "terminal.h"
#include "viewer.h"

#include <cstdlib>

namespace {

// ---- the keys of the viewer itself ---------------------------------------------------

after_key quit(viewer_state &) {
    return after_key::quit;
}

// "m" switches between ASCII and hex; from hex and text together it leads to ASCII.
after_key toggle_mode(viewer_state &state) {
    state.mode = state.mode == MODE_ASCII ? MODE_HEX : MODE_ASCII;
    return after_key::redraw;
}

// "t" shows hex and text together, and again returns to the mode it came from.
after_key toggle_text(viewer_state &state) {
    if (state.mode == MODE_HEX_TEXT) {
        state.mode = state.mode_before_text;
    } else {
        state.mode_before_text = state.mode;
        state.mode = MODE_HEX_TEXT;
    }
    return after_key::redraw;
}

// "w" switches between as many bytes per row as fit and a power of two of them.
after_key toggle_grid(viewer_state &state) {
    state.grid = !state.grid;
    return after_key::redraw;
}

after_key toggle_view(viewer_state &state) {
    state.view = state.view == VIEW_MIXED ? VIEW_FULL : VIEW_MIXED;
    return after_key::redraw;
}

// Left and right move over the map and do nothing in the full view; up and
// down move over the map or scroll the full view by a row.
after_key arrow_key(viewer_state &state, int key) {
    if (state.view == VIEW_MIXED) {
        move_map_cursor(state, key);
    } else if (key == UP_KEY) {
        scroll_row_up(state);
    } else if (key == DOWN_KEY) {
        scroll_row_down(state);
    }
    return after_key::redraw;
}

after_key row_up(viewer_state &state) {
    scroll_row_up(state);
    return after_key::redraw;
}

after_key row_down(viewer_state &state) {
    scroll_row_down(state);
    return after_key::redraw;
}

after_key mouse_key(viewer_state &state, const key_event &event) {
    apply_mouse_event(state, event.x, event.y, event.mouse_buttons);
    return after_key::redraw;
}

// "x" shows or hides the values panel; the map it takes rows from is made
// again for its new height.
after_key toggle_values(viewer_state &state) {
    state.values = !state.values;
    return after_key::rebuild;
}

after_key open_help(viewer_state &state) {
    state.help = true;
    return after_key::redraw;
}

// A resize: the map is rebuilt for the new size; offset, mode, view, an open
// prompt and the help stay.
after_key resize(viewer_state &state, loop_context &loop) {
    if (gather_resize_burst(state, loop) || build_for_screen(state, loop) != build_result::done) {
        return after_key::quit;
    }
    return after_key::redraw;
}

// The one place where an action of the key table meets its handler.
after_key apply_action(key_action action, viewer_state &state, loop_context &loop,
                       const key_event &event) {
    switch (action) {
    case key_action::quit:
        return quit(state);
    case key_action::toggle_mode:
        return toggle_mode(state);
    case key_action::toggle_text:
        return toggle_text(state);
    case key_action::toggle_grid:
        return toggle_grid(state);
    case key_action::toggle_view:
        return toggle_view(state);
    case key_action::arrow:
        return arrow_key(state, event.key);
    case key_action::row_up:
        return row_up(state);
    case key_action::row_down:
        return row_down(state);
    case key_action::screen_forward:
        return screen_forward(state);
    case key_action::screen_back:
        return screen_back(state);
    case key_action::go_home:
        return go_home(state);
    case key_action::go_end:
        // The end is the files' end now, which a file that grew moves.
        if (!index_ready(state, loop)) {
            return after_key::quit;
        }
        return go_end(state);
    case key_action::open_go_to:
        return open_go_to(state);
    case key_action::next_difference:
        return next_difference(state, loop);
    case key_action::previous_difference:
        return previous_difference(state, loop);
    case key_action::open_find:
        return open_find(state, event.key);
    case key_action::tell_comparison:
        return tell_comparison(state, loop);
    case key_action::change_shift:
        return change_shift(state, event.key);
    case key_action::open_shift:
        return open_shift(state);
    case key_action::toggle_alignment:
        return toggle_alignment(state, loop);
    case key_action::other_end:
        return go_to_other_end(state);
    case key_action::export_region:
        return open_export(state);
    case key_action::toggle_values:
        return toggle_values(state);
    case key_action::mouse:
        return mouse_key(state, event);
    case key_action::open_help:
        return open_help(state);
    }
    return after_key::redraw;
}

// Applies one key. A message on the bottom bar lasts until the next key;
// while the help is open any key closes it and does nothing else; while the
// prompt is open keys edit it. A resize is not a key: it keeps all three.
after_key apply_key(viewer_state &state, loop_context &loop, const key_event &event) {
    if (event.key == RESIZE_EVENT) {
        return resize(state, loop);
    }
    state.message.clear();
    state.message_shorter.clear();
    if (loop.replaced_told) {
        // The key the user was asked for: the new files are compared.
        loop.replaced_told = false;
        open_replaced(state, loop);
        return after_key::rebuild;
    }
    if (!state.help && state.prompt.kind == prompt_kind::none) {
        // Nothing is answered from a file whose name names another one now.
        const std::vector<std::string> replaced = replaced_names(loop);
        if (!replaced.empty()) {
            state.message = replaced_text(replaced);
            loop.replaced_told = true;
            return after_key::redraw;
        }
    }
    if (state.help) {
        state.help = false;
        return after_key::redraw;
    }
    if (state.prompt.kind != prompt_kind::none) {
        return prompt_key(state, loop, event);
    }
    const std::optional<key_action> action = action_of(event.key);
    return action ? apply_action(*action, state, loop, event) : after_key::redraw;
}

// Composes the whole screen from the state and shows it. The frame is kept
// from one redraw to the next only to spare allocating its cells each time.
void redraw(const viewer_state &state) {
    static screen_frame frame;
    compose_screen(frame, state);
    present(frame);
}

// Leaves curses mode; a build that could not go on says why, after curses
// mode has ended so that no alternate screen takes the message away. The
// exit status: 0 after a quit, 1 after a failure.
int end_viewer(const loop_context &loop) {
    switch (loop.failure) {
    case build_result::too_small:
        end_screen();
        puts("Terminal dimensions are too small to proceed. Increase the size to a minimum of "
             "16w x 10h.\n");
        return 1;
    case build_result::no_memory:
        end_screen();
        puts("Error: Not enough memory for the difference map.");
        return 1;
    default:
        leave_quietly();
        return 0;
    }
}

} // namespace

int run_viewer(file_side &side_a, file_side &side_b, uint64_t max_size, bool open_aligned,
               colour_choice colours) {
    save_terminal_modes();
    const screen_opening opening = open_screen();
    if (opening == screen_opening::no_terminal) {
        const char *term = getenv("TERM");
        printf("Error opening terminal: %s.\n", term != nullptr ? term : "unknown");
        return 1;
    }
    loop_context loop;
    loop.sides[0] = &side_a;
    loop.sides[1] = &side_b;
    viewer_state state;
    state.monochrome = monochrome_wanted(colours, terminal_has_colours(), getenv("NO_COLOR"));
    if (!state.monochrome) {
        start_colours();
    }
    present_in_monochrome(state.monochrome);
    state.side_a = &side_a;
    state.side_b = &side_b;
    state.max_size = max_size;
    if (open_aligned) {
        // Aligned before any map is built: the fixed view's map would be
        // thrown away unseen. A cancelled or failed alignment leaves the
        // fixed view, with its word on the bottom bar.
        const screen_size size = terminal_size();
        state.rows = size.rows;
        state.cols = size.cols;
        if (screen_big_enough(state.rows, state.cols)) {
            toggle_alignment(state, loop);
        }
    }
    if (build_for_screen(state, loop) != build_result::done) {
        return end_viewer(loop);
    }
    // Keys typed during the build come first; the screen is drawn once
    // they are through, as after any other key.
    if (loop.queued.empty()) {
        redraw(state);
    }

    for (;;) {
        // Keys that arrived during a build are applied in order, and the
        // screen is drawn once they are all through.
        key_event event;
        if (!loop.queued.empty()) {
            event = loop.queued.front();
            loop.queued.pop_front();
        } else {
            event = read_event();
        }
        if (event.key == NO_KEY) {
            end_screen(); // the terminal has gone
            return 1;
        }
        after_key next = apply_key(state, loop, event);
        if (next == after_key::rebuild) {
            // The shift changed: the extent and every cell with it.
            next = build_for_screen(state, loop) != build_result::done ? after_key::quit
                                                                       : after_key::redraw;
        }
        if (next == after_key::quit) {
            return end_viewer(loop);
        }
        if (loop.queued.empty()) {
            redraw(state);
        }
    }
}
