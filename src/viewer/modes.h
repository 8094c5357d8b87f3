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
