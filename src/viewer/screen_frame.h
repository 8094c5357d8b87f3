// A screen composed before it is shown: rows x cols cells, each holding its
// character and a named look, and where the terminal's cursor stands. The
// drawing functions compose into a frame from the viewer's state; present.cpp
// alone hands frames to the terminal. The composing primitives cut and wrap
// text as the terminal library prints it, so that a frame is the screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How a cell looks. The numbers are those of the colour pairs (and the map's
// cell states 1 to 3 are the first three looks).
enum class look : uint8_t {
    plain = 0,     // the terminal's own colours: whatever no drawing covers
    same = 1,      // white on blue: equal on both sides
    different = 2, // white on red: differs, or only this side has it
    no_data = 3,   // black on cyan: this side has no byte there
    cursor = 4,    // black on yellow: the map's cursor cell
    frame = 5,     // black on white: bars (bold), labels, names and the help panel
    moved = 6,     // white on magenta: moved or copied bytes (the aligned view)
};

constexpr int LOOK_COUNT = 7;

// Which columns of a character a cell holds.
constexpr uint8_t ONE_COLUMN = 0;
constexpr uint8_t WIDE_FIRST = 1;  // the first of a character's two columns
constexpr uint8_t WIDE_SECOND = 2; // the second: shown by the first

struct frame_cell {
    char ch = ' '; // the character, when it is one byte
    look role = look::plain;
    bool bold = false;
    uint8_t columns = ONE_COLUMN;
    // When not 0, the character is the UTF-8 text frame.texts[text - 1]
    // instead of ch: a character of more than one byte, with any combining
    // marks that joined it.
    uint32_t text = 0;
};

struct screen_frame {
    int rows = 0;
    int cols = 0;
    std::vector<frame_cell> cells; // row after row
    std::vector<std::string> texts;
    // Where the terminal's cursor stands once the frame is shown: where the
    // last text put left it, unless placed; shown only at a prompt.
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_shown = false;
};

// Blanks every cell of a frame of rows x cols in the plain look and puts the
// cursor at the top left; whether it shows stays.
void clear_frame(screen_frame &frame, int rows, int cols);

// A frame of rows x cols blank cells.
screen_frame blank_frame(int rows, int cols);

// A frame made rows x cols, keeping the cells that still fit and blanking
// those that are new.
void fit_frame(screen_frame &frame, int rows, int cols);

frame_cell &cell_at(screen_frame &frame, int row, int col);
const frame_cell &cell_at(const screen_frame &frame, int row, int col);

// A cell's character as UTF-8 ("" for the second column of a wide one).
std::string cell_text(const screen_frame &frame, const frame_cell &cell);

// Whether every cell of a row holds a one-byte character.
bool row_is_single_byte(const screen_frame &frame, int row);

// Whether row `row` of both frames (of the same width) shows the same.
bool same_row(const screen_frame &a, const screen_frame &b, int row);

// Whether row `row_a` of frame a shows what row `row_b` of frame b (of the same width) does.
bool same_row(const screen_frame &a, int row_a, const screen_frame &b, int row_b);

// Text put as the terminal prints it from (row, col) in a look: a row that
// ends goes on at the start of the next one, and at the bottom right corner
// the text stops; a wide character that does not fit the rest of a row
// leaves blanks there and goes on the next one; a combining mark joins the
// character before it. At most `limit` bytes are taken. A position outside
// the screen puts nothing. The cursor is left after the text.
void put_text(screen_frame &frame, int row, int col, std::string_view text, look role,
              bool bold = false, size_t limit = std::string_view::npos);

// A run of one-byte cells from (row, col), cut at the right edge; the cursor
// is left at (row, col). A position outside the screen puts nothing.
void put_cells(screen_frame &frame, int row, int col, const frame_cell *cells, int count);

// The frame as text and as looks, one line a row, for tests: in the looks
// picture each cell is a letter for its look ('.' plain, 's' same, 'd'
// different, 'n' no data, 'c' cursor, 'f' frame, 'm' moved), upper case when bold; the
// second column of a wide character repeats the first's letter.
std::vector<std::string> frame_text_lines(const screen_frame &frame);
std::vector<std::string> frame_look_lines(const screen_frame &frame);
