// The viewer's own key vocabulary: what one key press, mouse report or
// resize is once the terminal layer has read it. Characters keep their byte
// values; the keys that are no character have codes well above every byte. The
// rules and handlers speak only this vocabulary; terminal.cpp alone knows
// how the terminal spells them.
#pragma once

// No key: nothing was waiting (a read that does not block), or the terminal
// has gone (a read that blocks).
constexpr int NO_KEY = -1;

constexpr int ESCAPE_KEY = 27;
constexpr int BACKSPACE_KEY = 0x1001;
constexpr int ENTER_KEY = 0x1002; // the keypad's Enter; the main Enter is '\r' or '\n'
constexpr int LEFT_KEY = 0x1003;
constexpr int RIGHT_KEY = 0x1004;
constexpr int UP_KEY = 0x1005;
constexpr int DOWN_KEY = 0x1006;
constexpr int PAGE_UP_KEY = 0x1007;
constexpr int PAGE_DOWN_KEY = 0x1008;
constexpr int HOME_KEY = 0x1009;
constexpr int END_KEY = 0x100a;
constexpr int F1_KEY = 0x100b;
// Any other key that is no character (other function keys, Insert, a key
// sequence that the terminal description does not name): one key that only
// redraws, and that a prompt refuses.
constexpr int OTHER_KEY = 0x100c;
// Not keys but events that come the same way: the terminal's size changed,
// or the mouse was used (see key_event).
constexpr int RESIZE_EVENT = 0x100d;
constexpr int MOUSE_EVENT = 0x100e;

// The mouse buttons a report may carry, as bits of key_event::mouse_buttons.
constexpr unsigned MOUSE_CLICKED = 1;        // the first button pressed and released
constexpr unsigned MOUSE_DOUBLE_CLICKED = 2; // the first button clicked twice
constexpr unsigned MOUSE_OTHER = 4;          // anything else: a press, a release, other buttons
constexpr unsigned MOUSE_WHEEL_UP = 8;       // a notch of the wheel away from the user (button 4)
constexpr unsigned MOUSE_WHEEL_DOWN = 16;    // a notch towards the user (button 5)

// One key as the terminal layer read it. A mouse event carries its report,
// read with it, so that it can wait its turn behind other keys; a report
// that could not be read has no buttons and lies outside the screen.
struct key_event {
    int key = NO_KEY;
    int x = -1;                 // the pointer's column, for MOUSE_EVENT
    int y = -1;                 // and its row
    unsigned mouse_buttons = 0; // MOUSE_* bits, for MOUSE_EVENT
};
