// The terminal's own business behind plain functions: opening the curses
// screen and setting it up, its size, reading keys as key events of the
// viewer's vocabulary (key_event.h), the bell, and putting the terminal back
// however the program ends. terminal.cpp is the one place that reads keys
// from curses.
#pragma once

#include "key_event.h"

// How opening the screen went.
enum class screen_opening {
    opened,      // the screen is set up for the viewer
    no_terminal, // curses could not open the terminal
};

// Opens the curses screen on the terminal and sets it up for the viewer:
// keys come from standard input, or from the controlling terminal when
// standard input is not one (it may be one of the compared inputs); raw
// keys with the keypad's and the mouse's reports (the wheel included), no
// echo, no cursor. Every signal whose default action ends the process puts
// the terminal back first (modes, alternate screen, cursor, keypad, mouse
// reporting) and then ends the process as that signal does; signals the
// program was started with ignored stay ignored; a hang-up ends it with
// status 1.
screen_opening open_screen();

// Whether the terminal opened shows colours.
bool terminal_has_colours();

// Turns colours on, with the terminal's own as default: before the first
// frame, when the viewer shows colours.
void start_colours();

// Remembers the terminal's modes before curses changes them.
void save_terminal_modes();

// The screen's size, in character cells.
struct screen_size {
    int rows;
    int cols;
};
screen_size terminal_size();

// Reads one key, waiting for it; Escape and what follows it are told apart
// (see terminal.cpp). A read interrupted by a signal is retried. NO_KEY
// means the terminal has gone.
key_event read_event();

// Reads a key that is already waiting, without waiting; NO_KEY when none is.
key_event poll_event();

// Reads one key, waiting at most `milliseconds` for it; NO_KEY when none came.
key_event wait_event(int milliseconds);

// Rings the terminal's bell.
void ring_bell();

// Leaves curses mode, leaving the screen as it is.
void end_screen();

// Blanks the screen and leaves curses mode.
void leave_quietly();
