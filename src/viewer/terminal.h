// The terminal's own business: opening the curses screen, reading keys as
// the viewer understands them, and putting the terminal back however the
// program ends.
#pragma once

#include <curses.h>

constexpr int KEY_ESCAPE = 27;
// A key sequence that the terminal description does not name: one key that
// only redraws.
constexpr int KEY_UNKNOWN_SEQUENCE = -2;

// Opens the curses screen on the terminal; keys come from standard input, or
// from the controlling terminal when standard input is not one (it may be
// one of the compared inputs).
SCREEN *open_screen();

// Remembers the terminal's modes before curses changes them.
void save_terminal_modes();

// Makes every signal whose default action ends the process put the terminal
// back first (modes, alternate screen, cursor, keypad, mouse reporting) and
// then end the process as that signal does; signals the program was started
// with ignored stay ignored. A hang-up ends it with status 1.
void install_signal_restore();

// Reads one key; Escape and what follows it are told apart (see terminal.cpp).
// A read interrupted by a signal is retried. ERR means the terminal has gone.
int read_key(WINDOW *window);

// Reads one key without retrying; ERR when none is waiting in no-delay mode.
int get_key(WINDOW *window);

// Blanks the screen and leaves curses mode.
void leave_quietly();
