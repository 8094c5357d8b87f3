// How the viewer shows the bytes (the mode) and what its body shows (the
// view): the two choices the keys "m", "t" and "v" switch between.
#pragma once

// How the byte rows show their bytes.
enum byte_mode {
    MODE_ASCII = 0,
    MODE_HEX = 1,
    MODE_HEX_TEXT = 2, // hex cells, then the same bytes as characters
};

// What the body shows: the map with five byte rows, or byte rows only.
enum view_kind {
    VIEW_MIXED = 0,
    VIEW_FULL = 1,
};

// Whether the viewer uses colours (--color=WHEN): when the terminal and the
// user allow it, always, or never.
enum class colour_choice {
    automatic = 0, // colours unless the terminal has none or NO_COLOR is set and not empty
    always = 1,    // colours whenever the terminal has them, NO_COLOR or not
    never = 2,     // attributes only
};
