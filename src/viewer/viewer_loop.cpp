// Viewer set-up and event loop: curses mode, the colour and size tests, one
// blocking key read per turn, the key dispatch table and the whole-screen redraw.
#include "viewer.h"

#include "terminal.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <deque>
#include <functional>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int DEFAULT_ESCDELAY_MS = 100;

// ---- keys ------------------------------------------------------------------------

// A key read ahead of its turn (while the map was being built), with its
// mouse event fetched at once, since curses keeps only a few of them.
struct queued_key {
    int key;
    bool fetched = false;  // the mouse event was fetched when the key was queued
    bool mouse_ok = false; // and fetching it succeeded
    int x = 0;
    int y = 0;
    unsigned long bstate = 0;
};

// What the loop carries besides the viewer state.
struct loop_context {
    WINDOW *key_window;
    std::deque<queued_key> queued; // keys to apply before reading new ones
};

bool is_quit_key(int key) {
    return key == KEY_ESCAPE || key == 'q';
}

queued_key make_queued(int key) {
    queued_key q{key};
    if (key == KEY_MOUSE) {
        MEVENT event;
        q.fetched = true;
        if (getmouse(&event) == OK) {
            q.mouse_ok = true;
            q.x = event.x;
            q.y = event.y;
            q.bstate = static_cast<unsigned long>(event.bstate);
        }
    }
    return q;
}

void toggle_mode(viewer_state &state, const queued_key &) {
    state.mode = state.mode == MODE_HEX ? MODE_ASCII : MODE_HEX;
}

void toggle_view(viewer_state &state, const queued_key &) {
    state.view = state.view == VIEW_MIXED ? VIEW_FULL : VIEW_MIXED;
}

// Left and right move over the map and do nothing in the full view; up and
// down move over the map or scroll the full view by a row.
void arrow_key(viewer_state &state, const queued_key &q) {
    if (state.view == VIEW_MIXED) {
        move_map_cursor(state, q.key);
    } else if (q.key == KEY_UP) {
        scroll_row_up(state);
    } else if (q.key == KEY_DOWN) {
        scroll_row_down(state);
    }
}

void page_up(viewer_state &state, const queued_key &) {
    scroll_row_up(state);
}

void page_down(viewer_state &state, const queued_key &) {
    scroll_row_down(state);
}

void mouse_key(viewer_state &state, const queued_key &q) {
    if (!q.fetched) {
        handle_mouse_event(state);
    } else if (q.mouse_ok) {
        apply_mouse_event(state, q.x, q.y, q.bstate);
    }
}

struct key_binding {
    int key;
    void (*apply)(viewer_state &state, const queued_key &q);
};

// Letters are lower case only; every key not listed here only redraws. The
// quit keys, the resize event and the searches ("n", "p") are handled by the
// loop itself, since they read keys of their own while they run.
const key_binding KEYS[] = {
    {'m', toggle_mode},     {'v', toggle_view},     {KEY_LEFT, arrow_key},
    {KEY_RIGHT, arrow_key}, {KEY_UP, arrow_key},    {KEY_DOWN, arrow_key},
    {KEY_PPAGE, page_up},   {KEY_NPAGE, page_down}, {KEY_MOUSE, mouse_key},
};

const key_binding *find_binding(int key) {
    for (const key_binding &binding : KEYS) {
        if (binding.key == key) {
            return &binding;
        }
    }
    return nullptr;
}

// Erases and draws the whole screen from the state; the next key read shows it.
void redraw(const viewer_state &state) {
    erase();
    draw_frame(*state.side_a, *state.side_b, state.top_offset, state.cols, state.rows, state.view,
               state.mode);
    if (state.view == VIEW_MIXED) {
        draw_mixed_view(state, *state.side_a, *state.side_b);
    } else {
        draw_full_view(state, *state.side_a, *state.side_b);
    }
}

// ---- building the map --------------------------------------------------------------
// A build of a large pair takes a while: after a short grace period it shows
// its progress on the bottom bar and looks at the keyboard between chunks, so
// that "q" and Escape leave at once, a resize starts it again for the new
// size, and every other key waits for its turn after the build.

using steady = std::chrono::steady_clock;
constexpr auto PROGRESS_GRACE = std::chrono::milliseconds(200);
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(40);

enum class build_result { done, quit };

int percent_of(uint64_t done, uint64_t total) {
    return total == 0
               ? 100
               : static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
}

// Shows what a long task is doing, and how far it has come, on the bottom bar.
void show_busy(const viewer_state &state, const char *what, int percent) {
    init_pair(PAIR_FRAME, COLOR_BLACK, COLOR_WHITE);
    const int frame = frame_attribute();
    attron(frame);
    draw_bar(state.rows - 1, state.cols);
    mvprintw(state.rows - 1, 2, "%s %d%%", what, percent);
    attroff(frame);
    refresh();
}

// When a long task should show its progress and look at the keys: not in
// its first moments, and then every so often.
struct progress_pace {
    steady::time_point started = steady::now();
    steady::time_point last_look = started;

    bool due() {
        const steady::time_point now = steady::now();
        if (now - started < PROGRESS_GRACE || now - last_look < PROGRESS_PERIOD) {
            return false;
        }
        last_look = now;
        return true;
    }
};

struct build_watch {
    viewer_state &state;
    loop_context &loop;
    progress_pace pace;
    int shown_percent = -1;
    bool quit = false;
    bool resized = false;

    bool operator()(uint64_t reached) {
        if (!pace.due()) {
            return true;
        }
        show(reached);
        look_at_keys();
        return !quit && !resized;
    }

    void show(uint64_t reached) {
        const int percent = percent_of(reached, state.max_size);
        if (percent == shown_percent) {
            return;
        }
        if (shown_percent < 0) {
            erase(); // nothing of the old screen fits the new map
        }
        shown_percent = percent;
        show_busy(state, "Comparing...", percent);
    }

    void look_at_keys() {
        nodelay(loop.key_window, TRUE);
        for (int key; (key = get_key(loop.key_window)) != ERR;) {
            if (is_quit_key(key)) {
                quit = true;
            } else if (key == KEY_RESIZE) {
                resized = true;
            } else {
                loop.queued.push_back(make_queued(key));
            }
        }
        nodelay(loop.key_window, FALSE);
    }
};

// Builds the map for the terminal's current size, again and again while
// resizes interrupt it; a terminal that is too small ends the process.
build_result build_for_screen(viewer_state &state, loop_context &loop) {
    for (;;) {
        state.rows = getmaxy(stdscr);
        state.cols = getmaxx(stdscr);
        if (!screen_big_enough(state.rows, state.cols)) {
            exit_too_small();
        }
        build_watch watch{state, loop, {}};
        if (build_cell_map(state.map, state.rows, state.cols, state.max_size, source_of(state),
                           std::ref(watch))) {
            return build_result::done;
        }
        if (watch.quit) {
            return build_result::quit;
        }
    }
}

// A search for a difference that takes a while shows its progress on the
// bottom bar; any key cancels it (a resize is kept, so the screen follows).
struct search_watch {
    const viewer_state &state;
    loop_context &loop;
    progress_pace pace;
    int shown_percent = -1;

    bool operator()(uint64_t done, uint64_t total) {
        if (!pace.due()) {
            return true;
        }
        const int percent = percent_of(done, total);
        if (percent != shown_percent) {
            shown_percent = percent;
            show_busy(state, "Searching...", percent);
        }
        nodelay(loop.key_window, TRUE);
        const int key = get_key(loop.key_window);
        nodelay(loop.key_window, FALSE);
        if (key == KEY_RESIZE) {
            loop.queued.push_back({key});
        } else if (key == KEY_MOUSE) {
            MEVENT ignored;
            getmouse(&ignored);
        }
        return key == ERR;
    }
};

// "n" and "p": top_offset to the start of the next or the previous run of
// differences; a beep when there is none.
void jump_to_difference(viewer_state &state, loop_context &loop, bool forward) {
    search_watch watch{state, loop, {}};
    const search_result r =
        forward
            ? next_region(source_of(state), state.top_offset + 1, SEARCH_CHUNK, std::ref(watch))
            : previous_region(source_of(state), state.top_offset, SEARCH_CHUNK, std::ref(watch));
    if (r.outcome == search_outcome::found) {
        state.top_offset = r.offset;
    } else if (r.outcome == search_outcome::none) {
        beep();
    }
}

// Dragging a window edge sends a burst of resizes: they are gathered until the
// size has been still for a moment, so the map is built once, for the last size.
constexpr int RESIZE_SETTLE_MS = 60;

bool gather_resize_burst(loop_context &loop) {
    bool quit = false;
    wtimeout(loop.key_window, RESIZE_SETTLE_MS);
    for (int key; (key = get_key(loop.key_window)) != ERR;) {
        if (is_quit_key(key)) {
            quit = true;
        } else if (key != KEY_RESIZE) {
            loop.queued.push_back(make_queued(key));
        }
    }
    wtimeout(loop.key_window, -1);
    return quit;
}

} // namespace

pair_source source_of(const viewer_state &state) {
    return {fileno(state.side_a->stream), fileno(state.side_b->stream), state.shift};
}

bool screen_big_enough(int rows, int cols) {
    return rows >= MIN_ROWS && cols >= MIN_COLS;
}

void exit_too_small() {
    endwin();
    puts("Terminal dimensions are too small to proceed. Increase the size to a minimum of 16w x "
         "10h.\n");
    exit(1);
}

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
    if (build_for_screen(state, loop) == build_result::quit) {
        leave_quietly();
        return 0;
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
        if (is_quit_key(q.key)) {
            break;
        }
        if (q.key == KEY_RESIZE) {
            // The map is rebuilt for every new size; offset, mode and view stay.
            if (gather_resize_burst(loop) || build_for_screen(state, loop) == build_result::quit) {
                break;
            }
        } else if (q.key == 'n' || q.key == 'p') {
            jump_to_difference(state, loop, q.key == 'n');
        } else if (const key_binding *binding = find_binding(q.key)) {
            binding->apply(state, q);
        }
        if (loop.queued.empty()) {
            redraw(state);
        }
    }
    leave_quietly();
    return 0;
}
