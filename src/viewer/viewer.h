// The comparison viewer: shared records, colour pairs, cell states, and the
// rules and drawing operations of its first concerns (set-up and event loop,
// frame, byte rows, difference map). Later concerns have headers of their
// own: go_to.h, prompt.h, shift.h, help.h, aligned_view.h, the key table
// (key_table.h) and the key vocabulary (key_event.h); the key loop's
// handlers are declared in the *_keys.h headers, and long_tasks.h holds what
// the loop shares with them.
//
// The rules are plain functions of plain values, free of curses calls, so that
// they can be tested without a terminal. The drawing functions compose the
// screen into a frame (screen_frame.h) at the rows and columns of the layout
// (layout.h); present.h hands a frame to the terminal.
#pragma once

#include "cell_map.h"
#include "diff_index.h"
#include "diff_search.h"
#include "file_reads.h"
#include "modes.h"
#include "names.h"
#include "offsets.h"
#include "parts.h"
#include "prompt.h"
#include "screen_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One compared file.
struct file_side {
    const char *name = nullptr;  // exactly as typed on the command line
    FILE *stream = nullptr;      // opened "rb"; the viewer reads it but never closes it
    uint64_t size = 0;           // bytes, taken at start-up and at every map build
    const char *title = nullptr; // shown instead of the name (--names), or null
    bool by_name = false;        // the stream reads the named file itself (no copy):
                                 // a name that comes to name another file is opened again
    parts_table parts{};         // its parts, read from its headers at start-up
};

// The name the screen shows for a file: its title when it has one, else its name.
inline const char *shown_name(const file_side &side) {
    return side.title != nullptr ? side.title : side.name;
}

// Colour pairs; the first three equal the cell state codes, and each equals
// the number of its look (screen_frame.h).
constexpr short PAIR_SAME = 1;      // white on blue: equal on both sides
constexpr short PAIR_DIFFERENT = 2; // white on red: differs, or only this side has it
constexpr short PAIR_NO_DATA = 3;   // black on cyan: this side has no byte there
constexpr short PAIR_CURSOR = 4;    // black on yellow: the map's cursor cell
constexpr short PAIR_FRAME = 5;     // black on white: bars (bold), labels and names
constexpr short PAIR_MOVED = 6;     // white on magenta: moved or copied bytes (aligned view)

// The cell state codes of the difference map (CELL_SAME, CELL_DIFFERENT,
// CELL_NO_DATA) are the comparison engine's, in diff_index.h.

// The modes and views (MODE_*, VIEW_*) are in modes.h.

// The smallest terminal the viewer draws on.
constexpr int MIN_ROWS = 16;
constexpr int MIN_COLS = 10;

// The alignment of the whole pair as the viewer keeps it (aligned_view.h).
struct aligned_pairing;
struct named_span;

// Everything the screen is drawn from; every key only changes this record.
struct viewer_state {
    const file_side *side_a = nullptr;       // first file
    const file_side *side_b = nullptr;       // second file (or the first again)
    uint64_t max_size = 0;                   // the extent compared (the larger size when unshifted)
    int64_t shift = 0;                       // side B's byte at o + shift stands beside A's at o
    uint64_t top_offset = 0;                 // first byte shown in the byte rows
    byte_mode mode = MODE_ASCII;             // how the byte rows show their bytes
    byte_mode mode_before_text = MODE_ASCII; // the mode that "t" returns to from MODE_HEX_TEXT
    bool grid = false;                       // rows hold a power of two bytes ("w")
    view_kind view = VIEW_MIXED;             // the map with five byte rows, or byte rows only
    int rows = 0;                            // screen height
    int cols = 0;                            // screen width
    cell_map map;                            // built at start, on every resize and shift change
    std::optional<diff_index> index;         // what the last whole pass learnt, when it finished
    // Per map cell, the map's state with CELL_MOVED where the cell differs
    // only by moved or copied bytes: told by the index once a build ends, so
    // that no redraw asks it again (empty when nothing is named).
    std::vector<uint8_t> moved_states;
    bool help = false;                        // the help screen covers the body
    prompt_state prompt;                      // the prompt on the bottom bar, when open
    std::string message;                      // shown on the bottom bar until the next key
    std::vector<std::string> message_shorter; // the message in fewer words, for a narrow bar
    std::vector<uint8_t> last_pattern;        // what the last find looked for
    std::string last_pattern_text;            // and as it was typed
    // Where each file has been found to stop delivering since the last map
    // build; learned by any reading, drawing included, hence mutable.
    mutable known_ends ends;
    // The alignment's pairing is shown: top_offset and max_size count its
    // positions. Read through pairing_of, never to choose how to compare.
    bool aligned = false;
    std::shared_ptr<aligned_pairing>
        alignment;           // the last alignment made, kept while the files stay
    bool monochrome = false; // no colours: the map's cells carry characters
    bool values = false;     // the values panel ("x") shows
};

// ---- set-up and event loop -------------------------------------------------

// How the positions shown pair A's offsets with B's: the shift, or the
// alignment's stretches while it is shown. Every key and drawing asks it
// rather than which view is shown.
pairing pairing_of(const viewer_state &state);

// Both files of the viewer as every comparison reads them: B through the pairing.
pair_source source_of(const viewer_state &state);

// Sets the bottom bar's message from its forms, longest first: the bar
// shows the longest that it holds.
void set_message(viewer_state &state, std::vector<std::string> forms);

// Runs the interactive viewer until the user quits; returns the exit status
// (0 after a quit, 1 when the terminal cannot be opened, goes away or is too
// small, or memory runs out).
// With `open_aligned` the pair is aligned first, as the key "a" does. A
// side's stream may be replaced by one on the file its name names now; the
// caller closes the streams the sides hold when it returns. Without colours
// the looks are told apart by attributes (see monochrome_wanted).
int run_viewer(file_side &side_a, file_side &side_b, uint64_t max_size, bool open_aligned,
               colour_choice colours = colour_choice::automatic);

// Whether the viewer runs in monochrome: with --color=never, on a terminal
// without colours, or (with --color=auto) when NO_COLOR is set and not
// empty; `no_color` is that variable's value, null when it is not set.
bool monochrome_wanted(colour_choice colours, bool terminal_has_colours, const char *no_color);

// True when a screen of rows x cols is large enough to draw on.
bool screen_big_enough(int rows, int cols);

// ---- frame -------------------------------------------------------------------

// The bottom bar's key hints: they name the mode and view that "m" and "v" switch to.
std::string status_text(byte_mode mode, view_kind view);

// The offset label of the top bar: " 0x" and at least four lower-case hex
// digits; with B's offset (the aligned view) " B 0x520d  A 0x51b9", A's last.
std::string offset_label(uint64_t top_offset, std::optional<uint64_t> offset_b = std::nullopt);

// Fills a frame's row with the bar's blanks, the last column included.
void draw_bar(screen_frame &frame, int row);

// Draws both bars: title and offset label on the top bar, status text on the bottom bar.
void draw_frame(screen_frame &frame, const file_side &side_a, const file_side &side_b,
                const std::string &label, view_kind view, byte_mode mode);

// Replaces the bottom bar's text: the bar's blanks, then `text` from column 2.
void draw_bottom_text(screen_frame &frame, const std::string &text);

// While the prompt is open or a message stands, the bottom bar shows it in
// place of the status text, cut at the right edge; the terminal's cursor is
// shown at the end of the prompt's text and hidden otherwise.
void draw_bottom_line(screen_frame &frame, const viewer_state &state);

// The whole screen of a state: both bars, the body of the view (or the
// help), and the bottom bar's prompt or message.
void compose_screen(screen_frame &frame, const viewer_state &state);

// ---- byte rows -------------------------------------------------------------

struct row_layout {
    int digits;        // hex digits of max_size (upper-case, no leading zeros)
    int column_units;  // bytes_per_row + 1: the unit of the scroll rules
    int bytes_per_row; // bytes per side and the scroll step
    int side_a;        // column of side A's first cell
    int side_b;        // column of side B's first cell
    int text_a;        // column of side A's first character in MODE_HEX_TEXT, else -1
    int text_b;        // column of side B's first character in MODE_HEX_TEXT, else -1
    int label_b;       // column of side B's own row label (the aligned view), else -1
};

// The hex digits of a row label for an extent: those of max_size, at least one.
int label_digits(uint64_t max_size);

// The byte-row geometry for a screen width, label digits, mode and grid
// flag: as many bytes as fit with at least three blank columns at the right,
// or on the grid the largest power of two not above that, the sides keeping
// their columns. With `label_b` (the aligned view) side B has a row label of
// its own, one blank column after side A. This is the one place where the
// columns of a row are decided.
row_layout layout_rows(int cols, int digits, byte_mode mode, bool grid, bool label_b = false);

// The geometry of the plain layout (ASCII or hex, off the grid).
row_layout row_geometry(int cols, uint64_t max_size);

// The geometry that the viewer's current screen, mode and grid flag give,
// with a label column for side B in the aligned view.
row_layout row_geometry(const viewer_state &state);

// Column of side A's first cell and of side B's first cell.
int side_a_column(const row_layout &g);
int side_b_column(const row_layout &g);

// How one side's byte is shown: two characters in a colour pair.
struct byte_cell {
    char text[3];
    short pair;
};

// The colour pair of one side's byte at an offset: the same, different, or
// no data when this side has no byte there.
inline short byte_pair(bool present, uint8_t value, bool other_present, uint8_t other_value) {
    if (!present) {
        return PAIR_NO_DATA;
    }
    return other_present && other_value == value ? PAIR_SAME : PAIR_DIFFERENT;
}

// The cell of one side's byte at an offset, given whether each side has a
// byte there and what it is; any mode other than MODE_ASCII shows hex (the
// mode is a plain number here, so that any value is a mode).
byte_cell make_byte_cell(bool present, uint8_t value, bool other_present, uint8_t other_value,
                         int mode);

// A byte as one character: printable ASCII as itself, anything else as '.'.
char byte_character(uint8_t value);

// A row label: "0x", value in lower-case hex with zeros to `digits` digits, a space.
std::string row_label(uint64_t value, int digits);

// The start of the grid row that holds offset: offset rounded down to a
// multiple of bytes_per_row (offset itself when no byte fits a row).
uint64_t grid_row_start(uint64_t offset, int bytes_per_row);

// Row scrolling: top_offset one row back or forward, within the extent. On
// screens too narrow for a byte cell (column_units of 1 or less) nothing moves.
uint64_t scroll_row_up(uint64_t top_offset, int column_units);
uint64_t scroll_row_down(uint64_t top_offset, int column_units, uint64_t max_size);
void scroll_row_up(viewer_state &state);
void scroll_row_down(viewer_state &state);

// The row labels of rows first_row to end_row - 1, from column 2.
void draw_offset_column(screen_frame &frame, int first_row, int end_row, uint64_t start_offset,
                        int digits, int bytes_per_row);
// The rows first_row to end_row - 1 in the layout g: positions from
// start_offset on, read through the source's pairing, with their labels
// (one column of positions, or each side's offset of its first byte on the
// row when the layout gives each side a column); MODE_HEX_TEXT adds each
// side's bytes as characters, and named bytes (`spans`, moved_view.h) take
// their own look on their side.
void draw_rows(screen_frame &frame, int first_row, int end_row, const pair_source &source,
               uint64_t start_offset, const row_layout &g, byte_mode mode,
               const std::vector<named_span> &spans);
// The base names above both byte columns; side B's is followed by how the
// pairing `b` stands it beside A (its shift, or " aligned"), and each by its
// file's part at the top position, where the file has a byte there.
void draw_names_row(screen_frame &frame, int row, const file_side &side_a, const file_side &side_b,
                    const row_layout &g, const pairing &b, uint64_t top_offset);

// The body of the full view: the names row, then byte rows down to the blank
// row above the bottom bar.
void draw_full_view(screen_frame &frame, const viewer_state &state, const file_side &side_a,
                    const file_side &side_b);

// ---- difference map --------------------------------------------------------

// The cell an arrow key (LEFT_KEY, RIGHT_KEY, UP_KEY, DOWN_KEY) moves the cursor to from cell k.
int map_target_cell(int k, int key, int map_width, int cell_count);

// What a mouse event does.
struct mouse_action {
    bool move = false;      // set top_offset to the start of `cell`
    int cell = 0;           // the cell under the pointer
    bool open_full = false; // make the full view current
};

// Decides a mouse event from its position, its buttons (MOUSE_* bits), the
// current view and the map.
mouse_action decide_mouse(int x, int y, unsigned buttons, view_kind view, int rows, int cols,
                          int map_width, int cell_count);

// Byte rows a notch of the wheel scrolls: as Page Down or Page Up three times.
constexpr int WHEEL_ROWS = 3;

// What a notch of the mouse wheel does: scroll the byte rows, or move the
// map's cursor by map rows; negative is up. Nothing for a report without a
// wheel button.
struct wheel_action {
    int byte_rows = 0;
    int map_rows = 0;
};

// Decides a wheel notch from its position, its buttons (MOUSE_WHEEL_* bits),
// the current view, the screen's size and the height of the map: over the
// map in the mixed view it moves the cursor by a map row, anywhere else it
// scrolls WHEEL_ROWS byte rows.
wheel_action decide_wheel(int x, int y, unsigned buttons, view_kind view, int rows, int cols,
                          int map_height);

// Arrow keys in the mixed view: top_offset to the start of a neighbouring cell.
void move_map_cursor(viewer_state &state, int key);

// Applies a mouse event at (x, y) with its buttons: a click, a double click
// or a notch of the wheel.
void apply_mouse_event(viewer_state &state, int x, int y, unsigned buttons);

// A map cell's character: blank in colour; in monochrome '.' for equal,
// '#' for different (shown in reverse), 'm' for moved or copied bytes and no
// other difference (CELL_MOVED, moved_view.h) and blank for no data.
char map_cell_character(uint8_t cell_state, bool monochrome);

// Draws the map's cells in the given states from (x, y), and the cursor cell
// over them (in monochrome a '+').
void draw_map(screen_frame &frame, int x, int y, const cell_map &map,
              const std::vector<uint8_t> &states, uint64_t top_offset, bool monochrome = false);

// The body of the mixed view: the map, the names row below it, five byte rows below that.
void draw_mixed_view(screen_frame &frame, const viewer_state &state, const file_side &side_a,
                     const file_side &side_b);
