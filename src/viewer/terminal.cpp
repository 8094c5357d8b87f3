// The terminal's own business: the curses screen, key reading and putting
// the terminal back on every way out.
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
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

// ---- keys ------------------------------------------------------------------------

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
    int key = KEY_ESCAPE;
    if (next == '[') {
        // A control sequence ends with a byte from '@' to '~'.
        int c;
        do {
            c = wgetch(window);
        } while (c != ERR && (c < '@' || c > '~'));
        key = KEY_UNKNOWN_SEQUENCE;
    } else if (next == 'O') {
        wgetch(window);
        key = KEY_UNKNOWN_SEQUENCE;
    } else if (next != ERR) {
        ungetch(next);
    }
    wtimeout(window, delay);
    return key;
}

} // namespace

SCREEN *open_screen() {
    FILE *input = stdin;
    if (!isatty(STDIN_FILENO)) {
        FILE *tty = fopen("/dev/tty", "r");
        if (tty != nullptr) {
            input = tty;
        }
    }
    return newterm(nullptr, stdout, input);
}

void save_terminal_modes() {
    have_saved_modes = isatty(STDOUT_FILENO) && tcgetattr(STDOUT_FILENO, &saved_modes) == 0;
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

int get_key(WINDOW *window) {
    const int key = wgetch(window);
    return key == KEY_ESCAPE ? classify_escape(window) : key;
}

int read_key(WINDOW *window) {
    for (;;) {
        errno = 0;
        const int key = get_key(window);
        if (key != ERR || errno != EINTR) {
            return key;
        }
    }
}

void leave_quietly() {
    clear();
    refresh();
    endwin();
}
