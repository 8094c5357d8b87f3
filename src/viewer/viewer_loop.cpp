// Viewer set-up and event loop: curses mode, the colour and size tests, one
// blocking key read per turn, the key dispatch table and the whole-screen redraw.
#include "viewer.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int KEY_ESCAPE = 27;
constexpr int DEFAULT_ESCDELAY_MS = 100;

// ---- restoring the terminal on a fatal signal ---------------------------------
// Everything the handler needs is prepared beforehand: it only restores the
// saved terminal modes and writes fixed bytes, both safe inside a handler.

termios saved_modes;
bool have_saved_modes = false;
char reset_bytes[512];
size_t reset_length = 0;

void append_reset(const char *text) {
    if (text == nullptr || text == reinterpret_cast<const char *>(-1)) {
        return;
    }
    const size_t n = strlen(text);
    if (reset_length + n < sizeof reset_bytes) {
        memcpy(reset_bytes + reset_length, text, n);
        reset_length += n;
    }
}

void restore_terminal_now() {
    if (reset_length > 0) {
        ssize_t ignored = write(STDOUT_FILENO, reset_bytes, reset_length);
        (void)ignored;
    }
    if (have_saved_modes) {
        tcsetattr(STDOUT_FILENO, TCSANOW, &saved_modes);
    }
}

void on_hangup(int) {
    // The terminal has gone away: nothing more can be shown, so end as for a
    // key read that fails.
    restore_terminal_now();
    _exit(1);
}

void on_crash(int sig) {
    restore_terminal_now();
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_crash_restore() {
    append_reset(tigetstr("sgr0"));
    append_reset("\033[?1000l"); // mouse reporting off
    append_reset(tigetstr("rmkx"));
    append_reset(tigetstr("cnorm"));
    append_reset(tigetstr("rmcup"));
    signal(SIGHUP, on_hangup);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        signal(sig, on_crash);
    }
}

// ---- keys ------------------------------------------------------------------------

// Reads one key; a read interrupted by a signal is retried. ERR means the
// terminal has gone (input closed or a read error).
int read_key(WINDOW *window) {
    for (;;) {
        errno = 0;
        const int key = wgetch(window);
        if (key != ERR || errno != EINTR) {
            return key;
        }
    }
}

void toggle_mode(viewer_state &state, int) {
    state.mode = state.mode == MODE_HEX ? MODE_ASCII : MODE_HEX;
}

void toggle_view(viewer_state &state, int) {
    state.view = state.view == VIEW_MIXED ? VIEW_FULL : VIEW_MIXED;
}

// Left and right move over the map and do nothing in the full view; up and
// down move over the map or scroll the full view by a row.
void arrow_key(viewer_state &state, int key) {
    if (state.view == VIEW_MIXED) {
        move_map_cursor(state, key);
    } else if (key == KEY_UP) {
        scroll_row_up(state);
    } else if (key == KEY_DOWN) {
        scroll_row_down(state);
    }
}

void page_up(viewer_state &state, int) {
    scroll_row_up(state);
}

void page_down(viewer_state &state, int) {
    scroll_row_down(state);
}

void mouse_key(viewer_state &state, int) {
    handle_mouse_event(state);
}

// The map is rebuilt for every new size; offset, mode and view stay.
void resize_key(viewer_state &state, int) {
    state.rows = getmaxy(stdscr);
    state.cols = getmaxx(stdscr);
    if (!screen_big_enough(state.rows, state.cols)) {
        exit_too_small();
    }
    build_cell_map(state.map, state.rows, state.cols, state.max_size, *state.side_a, *state.side_b);
}

struct key_binding {
    int key;
    void (*apply)(viewer_state &state, int key); // null: quit
};

// Letters are lower case only; every key not listed here only redraws.
const key_binding KEYS[] = {
    {KEY_ESCAPE, nullptr}, {'q', nullptr},         {'m', toggle_mode},     {'v', toggle_view},
    {KEY_LEFT, arrow_key}, {KEY_RIGHT, arrow_key}, {KEY_UP, arrow_key},    {KEY_DOWN, arrow_key},
    {KEY_PPAGE, page_up},  {KEY_NPAGE, page_down}, {KEY_MOUSE, mouse_key}, {KEY_RESIZE, resize_key},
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

} // namespace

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
    // File names show as typed in the user's locale.
    setlocale(LC_CTYPE, "");
    have_saved_modes = isatty(STDOUT_FILENO) && tcgetattr(STDOUT_FILENO, &saved_modes) == 0;
    WINDOW *key_window = initscr();
    // ncurses reads ESCDELAY in initscr; without it a lone Escape would wait a second.
    if (getenv("ESCDELAY") == nullptr) {
        set_escdelay(DEFAULT_ESCDELAY_MS);
    }
    if (!has_colors()) {
        // Written after curses mode ends, or an alternate screen would take it away.
        endwin();
        puts("Error: Your terminal do not seem to handle colors.");
        return 1;
    }
    install_crash_restore();
    start_color();
    // Whatever no drawing covers keeps the terminal's own colours, not a
    // white-on-black that curses would otherwise assume.
    use_default_colors();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    curs_set(0);
    mousemask(ALL_MOUSE_EVENTS, nullptr);
    clear();

    viewer_state state;
    state.side_a = &side_a;
    state.side_b = &side_b;
    state.max_size = max_size;
    state.rows = getmaxy(stdscr);
    state.cols = getmaxx(stdscr);
    if (!screen_big_enough(state.rows, state.cols)) {
        exit_too_small();
    }
    build_cell_map(state.map, state.rows, state.cols, max_size, side_a, side_b);
    redraw(state);

    for (;;) {
        const int key = read_key(key_window);
        if (key == ERR) {
            endwin();
            return 1;
        }
        const key_binding *binding = find_binding(key);
        if (binding != nullptr && binding->apply == nullptr) {
            break;
        }
        if (binding != nullptr) {
            binding->apply(state, key);
        }
        redraw(state);
    }
    clear();
    refresh();
    endwin();
    return 0;
}
