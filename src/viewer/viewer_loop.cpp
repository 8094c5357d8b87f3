// Viewer set-up and event loop: curses mode, the colour and size tests, one
// blocking key read per turn, the key dispatch table and the whole-screen redraw.
#include "aligned_view.h"
#include "help.h"
#include "keys.h"
#include "present.h"
#include "terminal.h"
#include "viewer.h"

#include <clocale>
#include <cstdlib>
#include <curses.h>

namespace {

constexpr int DEFAULT_ESCDELAY_MS = 100;

// ---- the keys of the viewer itself ---------------------------------------------------

after_key quit(viewer_state &, loop_context &, const queued_key &) {
    return after_key::quit;
}

// "m" switches between ASCII and hex; from hex and text together it leads to ASCII.
after_key toggle_mode(viewer_state &state, loop_context &, const queued_key &) {
    state.mode = state.mode == MODE_ASCII ? MODE_HEX : MODE_ASCII;
    return after_key::redraw;
}

// "t" shows hex and text together, and again returns to the mode it came from.
after_key toggle_text(viewer_state &state, loop_context &, const queued_key &) {
    if (state.mode == MODE_HEX_TEXT) {
        state.mode = state.mode_before_text;
    } else {
        state.mode_before_text = state.mode;
        state.mode = MODE_HEX_TEXT;
    }
    return after_key::redraw;
}

// "w" switches between as many bytes per row as fit and a power of two of them.
after_key toggle_grid(viewer_state &state, loop_context &, const queued_key &) {
    state.grid = !state.grid;
    return after_key::redraw;
}

after_key toggle_view(viewer_state &state, loop_context &, const queued_key &) {
    state.view = state.view == VIEW_MIXED ? VIEW_FULL : VIEW_MIXED;
    return after_key::redraw;
}

// Left and right move over the map and do nothing in the full view; up and
// down move over the map or scroll the full view by a row.
after_key arrow_key(viewer_state &state, loop_context &, const queued_key &q) {
    if (state.view == VIEW_MIXED) {
        move_map_cursor(state, q.key);
    } else if (q.key == KEY_UP) {
        scroll_row_up(state);
    } else if (q.key == KEY_DOWN) {
        scroll_row_down(state);
    }
    return after_key::redraw;
}

after_key page_up(viewer_state &state, loop_context &, const queued_key &) {
    scroll_row_up(state);
    return after_key::redraw;
}

after_key page_down(viewer_state &state, loop_context &, const queued_key &) {
    scroll_row_down(state);
    return after_key::redraw;
}

after_key mouse_key(viewer_state &state, loop_context &, const queued_key &q) {
    if (!q.fetched) {
        handle_mouse_event(state);
    } else if (q.mouse_ok) {
        apply_mouse_event(state, q.x, q.y, q.bstate);
    }
    return after_key::redraw;
}

// A resize: the map is rebuilt for the new size; offset, mode, view, an open
// prompt and the help stay.
after_key resize(viewer_state &state, loop_context &loop, const queued_key &) {
    if (gather_resize_burst(state, loop) || build_for_screen(state, loop) != build_result::done) {
        return after_key::quit;
    }
    return after_key::redraw;
}

struct key_binding {
    int key;
    key_handler apply;
};

// Every key the viewer knows, in one table. Letters are lower case only;
// every key not listed here only redraws.
const key_binding KEYS[] = {
    {KEY_ESCAPE, quit},     {'q', quit},
    {'m', toggle_mode},     {'v', toggle_view},
    {'t', toggle_text},     {'w', toggle_grid},
    {KEY_LEFT, arrow_key},  {KEY_RIGHT, arrow_key},
    {KEY_UP, arrow_key},    {KEY_DOWN, arrow_key},
    {KEY_PPAGE, page_up},   {KEY_NPAGE, page_down},
    {KEY_MOUSE, mouse_key}, {KEY_RESIZE, resize},
    {'n', next_difference}, {'p', previous_difference},
    {'i', tell_comparison}, {'/', open_find},
    {'?', open_find},       {'g', open_go_to},
    {KEY_HOME, go_home},    {KEY_END, go_end},
    {' ', screen_forward},  {'b', screen_back},
    {'h', open_help},       {KEY_F(1), open_help},
    {']', change_shift},    {'[', change_shift},
    {'}', change_shift},    {'{', change_shift},
    {'=', change_shift},    {'a', toggle_alignment},
    {'s', open_shift},
};

key_handler find_binding(int key) {
    for (const key_binding &binding : KEYS) {
        if (binding.key == key) {
            return binding.apply;
        }
    }
    return nullptr;
}

// Applies one key. A message on the bottom bar lasts until the next key;
// while the help is open any key closes it and does nothing else; while the
// prompt is open keys edit it. A resize is not a key: it keeps all three.
after_key apply_key(viewer_state &state, loop_context &loop, const queued_key &q) {
    if (q.key == KEY_RESIZE) {
        return resize(state, loop, q);
    }
    state.message.clear();
    if (state.help) {
        if (q.key == KEY_MOUSE && !q.fetched) {
            MEVENT ignored;
            getmouse(&ignored);
        }
        state.help = false;
        return after_key::redraw;
    }
    if (state.prompt.kind != prompt_kind::none) {
        return prompt_key(state, loop, q);
    }
    const key_handler apply = find_binding(q.key);
    return apply != nullptr ? apply(state, loop, q) : after_key::redraw;
}

// Composes the whole screen from the state and shows it. The frame is kept
// from one redraw to the next only to spare allocating its cells each time.
void redraw(const viewer_state &state) {
    static screen_frame frame;
    compose_screen(frame, state);
    present(frame);
}

} // namespace

pair_source source_of(const viewer_state &state) {
    return {fileno(state.side_a->stream), fileno(state.side_b->stream), state.shift, &state.ends};
}

bool screen_big_enough(int rows, int cols) {
    return rows >= MIN_ROWS && cols >= MIN_COLS;
}

namespace {

// Leaves curses mode; a build that could not go on says why, after curses
// mode has ended so that no alternate screen takes the message away. The
// exit status: 0 after a quit, 1 after a failure.
int end_viewer(const loop_context &loop) {
    switch (loop.failure) {
    case build_result::too_small:
        endwin();
        puts("Terminal dimensions are too small to proceed. Increase the size to a minimum of "
             "16w x 10h.\n");
        return 1;
    case build_result::no_memory:
        endwin();
        puts("Error: Not enough memory for the difference map.");
        return 1;
    default:
        leave_quietly();
        return 0;
    }
}

} // namespace

int run_viewer(const file_side &side_a, const file_side &side_b, uint64_t max_size) {
    save_terminal_modes();
    // Names are shown in the user's locale (messages and numbers stay as they are).
    setlocale(LC_CTYPE, "");
    if (open_screen() == nullptr) {
        const char *term = getenv("TERM");
        printf("Error opening terminal: %s.\n", term != nullptr ? term : "unknown");
        return 1;
    }
    loop_context loop{stdscr, {}};
    // ncurses reads ESCDELAY when it starts; without it a lone Escape would wait a second.
    if (getenv("ESCDELAY") == nullptr) {
        set_escdelay(DEFAULT_ESCDELAY_MS);
    }
    if (!has_colors()) {
        // Written after curses mode ends, or an alternate screen would take it away.
        endwin();
        puts("Error: Your terminal do not seem to handle colors.");
        return 1;
    }
    install_signal_restore();
    start_color();
    // Whatever no drawing covers keeps the terminal's own colours, not a
    // white-on-black that curses would otherwise assume.
    use_default_colors();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    // Scrolling the byte rows by a row shifts most of the screen: let curses
    // move those lines with the terminal's own scrolling instead of sending
    // them again.
    idlok(stdscr, TRUE);
    curs_set(0);
    mousemask(ALL_MOUSE_EVENTS, nullptr);
    clear();

    viewer_state state;
    state.side_a = &side_a;
    state.side_b = &side_b;
    state.max_size = max_size;
    if (build_for_screen(state, loop) != build_result::done) {
        return end_viewer(loop);
    }
    redraw(state);

    for (;;) {
        // Keys that arrived during a build are applied in order, and the
        // screen is drawn once they are all through.
        queued_key q{ERR};
        if (!loop.queued.empty()) {
            q = loop.queued.front();
            loop.queued.pop_front();
        } else {
            q.key = read_key(loop.key_window);
        }
        if (q.key == ERR) {
            endwin();
            return 1;
        }
        after_key next = apply_key(state, loop, q);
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
