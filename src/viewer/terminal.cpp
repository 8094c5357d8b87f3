// The terminal's own business: opening and setting up the curses screen,
// reading keys and translating them into the viewer's vocabulary, and
// putting the terminal back on every way out.
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <initializer_list>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace {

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

void on_fatal(int sig) {
    restore_terminal_now();
    // The signal is blocked while its handler runs: raised again with its
    // default action, it ends the process as soon as the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

// Installs a handler unless the program was started with the signal
// ignored (as under nohup), which it keeps.
void install_unless_ignored(int sig, void (*handler)(int)) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
        signal(sig, handler);
    }
}

void install_signal_restore() {
    append_reset(tigetstr("sgr0"));
    // Every mouse reporting mode curses may have turned on, off again.
    append_reset("\033[?1006l\033[?1003l\033[?1002l\033[?1000l");
    append_reset(tigetstr("rmkx"));
    append_reset(tigetstr("cnorm"));
    append_reset(tigetstr("rmcup"));
    install_unless_ignored(SIGHUP, on_hangup);
    for (int sig : {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGQUIT, SIGTRAP,
                    SIGSYS,  SIGINT,  SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT}) {
        install_unless_ignored(sig, on_fatal);
    }
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        install_unless_ignored(sig, on_fatal);
    }
}

// ---- keys ------------------------------------------------------------------------

constexpr int DEFAULT_ESCDELAY_MS = 100;

// A key sequence that the terminal description does not name.
constexpr int UNKNOWN_SEQUENCE = -2;

// Curses hands over a key sequence that the terminal description does not
// name (Ctrl+arrows, say, on many terminals) as an Escape followed by the
// rest of the sequence, already waiting. Only an Escape followed at once by
// '[' or 'O', the start of a control sequence, begins one: its rest is read
// and dropped, so that it counts as one unknown key. An Escape followed by
// anything else, or by nothing, is the Escape key itself; what follows it is
// kept for the next read.
int classify_escape(WINDOW *window) {
    const int delay = wgetdelay(window);
    wtimeout(window, 0);
    const int next = wgetch(window);
    int key = ESCAPE_KEY;
    if (next == '[') {
        // A control sequence ends with a byte from '@' to '~'.
        int c;
        do {
            c = wgetch(window);
        } while (c != ERR && (c < '@' || c > '~'));
        key = UNKNOWN_SEQUENCE;
    } else if (next == 'O') {
        wgetch(window);
        key = UNKNOWN_SEQUENCE;
    } else if (next != ERR) {
        ungetch(next);
    }
    wtimeout(window, delay);
    return key;
}

// Reads one key without retrying; ERR when none came in the window's delay.
int get_key(WINDOW *window) {
    const int key = wgetch(window);
    return key == ESCAPE_KEY ? classify_escape(window) : key;
}

// The mouse buttons of a curses report in the viewer's bits.
unsigned buttons_of(mmask_t bstate) {
    unsigned bits = 0;
    if ((bstate & BUTTON1_CLICKED) != 0) {
        bits |= MOUSE_CLICKED;
    }
    if ((bstate & BUTTON1_DOUBLE_CLICKED) != 0) {
        bits |= MOUSE_DOUBLE_CLICKED;
    }
    if ((bstate & BUTTON4_PRESSED) != 0) {
        bits |= MOUSE_WHEEL_UP;
    }
    if ((bstate & BUTTON5_PRESSED) != 0) {
        bits |= MOUSE_WHEEL_DOWN;
    }
    if ((bstate &
         ~(BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED)) != 0) {
        bits |= MOUSE_OTHER;
    }
    return bits;
}

// A key as curses reads it, in the viewer's vocabulary; a mouse key with
// its report, fetched at once, since curses keeps only a few of them.
key_event translate(int key) {
    key_event event;
    switch (key) {
    case ERR:
        event.key = NO_KEY;
        break;
    case KEY_RESIZE:
        event.key = RESIZE_EVENT;
        break;
    case KEY_MOUSE: {
        event.key = MOUSE_EVENT;
        MEVENT report;
        if (getmouse(&report) == OK) {
            event.x = report.x;
            event.y = report.y;
            event.mouse_buttons = buttons_of(report.bstate);
        }
        break;
    }
    case KEY_F(1):
        event.key = F1_KEY;
        break;
    case KEY_HOME:
        event.key = HOME_KEY;
        break;
    case KEY_END:
        event.key = END_KEY;
        break;
    case KEY_PPAGE:
        event.key = PAGE_UP_KEY;
        break;
    case KEY_NPAGE:
        event.key = PAGE_DOWN_KEY;
        break;
    case KEY_LEFT:
        event.key = LEFT_KEY;
        break;
    case KEY_RIGHT:
        event.key = RIGHT_KEY;
        break;
    case KEY_UP:
        event.key = UP_KEY;
        break;
    case KEY_DOWN:
        event.key = DOWN_KEY;
        break;
    case KEY_BACKSPACE:
        event.key = BACKSPACE_KEY;
        break;
    case KEY_ENTER:
        event.key = ENTER_KEY;
        break;
    default:
        // Characters keep their bytes; every other key and an unknown
        // sequence are one key the viewer does not know.
        event.key = key >= 0 && key <= 0xff ? key : OTHER_KEY;
        break;
    }
    return event;
}

} // namespace

screen_opening open_screen() {
    FILE *input = stdin;
    if (!isatty(STDIN_FILENO)) {
        FILE *tty = fopen("/dev/tty", "r");
        if (tty != nullptr) {
            input = tty;
        }
    }
    if (newterm(nullptr, stdout, input) == nullptr) {
        return screen_opening::no_terminal;
    }
    // ncurses reads ESCDELAY when it starts; without it a lone Escape would wait a second.
    if (getenv("ESCDELAY") == nullptr) {
        set_escdelay(DEFAULT_ESCDELAY_MS);
    }
    install_signal_restore();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    // Scrolling the byte rows by a row shifts most of the screen: let curses
    // move those lines with the terminal's own scrolling instead of sending
    // them again.
    idlok(stdscr, TRUE);
    curs_set(0);
    // The wheel comes as presses of buttons 4 and 5.
    mousemask(ALL_MOUSE_EVENTS | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    clear();
    return screen_opening::opened;
}

bool terminal_has_colours() {
    return has_colors();
}

void start_colours() {
    start_color();
    // Whatever no drawing covers keeps the terminal's own colours, not a
    // white-on-black that curses would otherwise assume.
    use_default_colors();
}

void save_terminal_modes() {
    have_saved_modes = isatty(STDOUT_FILENO) && tcgetattr(STDOUT_FILENO, &saved_modes) == 0;
}

screen_size terminal_size() {
    return {getmaxy(stdscr), getmaxx(stdscr)};
}

key_event read_event() {
    for (;;) {
        errno = 0;
        const int key = get_key(stdscr);
        if (key != ERR || errno != EINTR) {
            return translate(key);
        }
    }
}

key_event poll_event() {
    nodelay(stdscr, TRUE);
    const int key = get_key(stdscr);
    nodelay(stdscr, FALSE);
    return translate(key);
}

key_event wait_event(int milliseconds) {
    wtimeout(stdscr, milliseconds);
    const int key = get_key(stdscr);
    wtimeout(stdscr, -1);
    return translate(key);
}

void ring_bell() {
    beep();
}

void end_screen() {
    endwin();
}

void leave_quietly() {
    clear();
    refresh();
    endwin();
}
