// Presenting frames: the colour pairs, the look of each cell as curses
// attributes, each changed row handed over in one call, the cursor, and the
// refresh. Curses still sends only what differs from the terminal's screen
// (and scrolls where it can); rows that did not change since the last frame
// are not even handed over, so a key costs no more than its changes.
#include "present.h"

#include "viewer.h"

#include <curses.h>
#include <cwchar>
#include <utility>
#include <vector>

namespace {

// The frame on the screen now, and whether there is one.
screen_frame shown;
bool shown_any = false;

// Its rows of one-byte characters as they were handed over, shown.cols
// chtypes a row, and which rows have one: a row that shows again one row
// lower or higher (the byte rows scrolled by a row) is handed over again
// without being converted again.
std::vector<chtype> shown_lines;
std::vector<char> shown_has_line;

// The colour pairs are defined once, before the first frame.
void define_colour_pairs() {
    init_pair(PAIR_SAME, COLOR_WHITE, COLOR_BLUE);
    init_pair(PAIR_DIFFERENT, COLOR_WHITE, COLOR_RED);
    init_pair(PAIR_NO_DATA, COLOR_BLACK, COLOR_CYAN);
    init_pair(PAIR_CURSOR, COLOR_BLACK, COLOR_YELLOW);
    init_pair(PAIR_FRAME, COLOR_BLACK, COLOR_WHITE);
    init_pair(PAIR_MOVED, COLOR_WHITE, COLOR_MAGENTA);
}

// Without colours, what colour tells apart is told by attributes: a byte
// that differs (or stands against a gap), the map's cursor and the bars in
// reverse video, moved or copied bytes underlined as well; equal bytes and
// the cells of no data plain (those are blank, and the map's cells carry
// characters of their own).
constexpr chtype MONOCHROME[LOOK_COUNT] = {
    A_NORMAL,                // plain
    A_NORMAL,                // same
    A_REVERSE,               // different
    A_NORMAL,                // no_data
    A_REVERSE,               // cursor
    A_REVERSE,               // frame
    A_REVERSE | A_UNDERLINE, // moved
};

bool monochrome_looks = false;

// The attribute of each look, plain and bold; in colour a look's number is its colour pair's.
struct look_attributes {
    chtype of[LOOK_COUNT * 2]; // look number * 2, plus 1 when bold

    look_attributes() {
        for (int i = 0; i < LOOK_COUNT; ++i) {
            const chtype base = monochrome_looks ? MONOCHROME[i] : COLOR_PAIR(i);
            of[2 * i] = base;
            of[2 * i + 1] = base | A_BOLD;
        }
    }

    chtype operator()(const frame_cell &cell) const {
        return of[(static_cast<unsigned>(cell.role) << 1) | static_cast<unsigned>(cell.bold)];
    }
};

// A row of one-byte characters as a run of chtypes.
void convert_single_byte(const screen_frame &frame, int row, const look_attributes &looks,
                         chtype *out) {
    const frame_cell *cells = &cell_at(frame, row, 0);
    for (int c = 0; c < frame.cols; ++c) {
        out[c] = static_cast<unsigned char>(cells[c].ch) | looks(cells[c]);
    }
}

// A row with characters of more than one byte: one complex character per
// character (a wide one takes two columns by itself), with combining marks.
void hand_over_wide(const screen_frame &frame, int row, const look_attributes &looks) {
    std::vector<cchar_t> line;
    for (int c = 0; c < frame.cols; ++c) {
        const frame_cell &cell = cell_at(frame, row, c);
        if (cell.columns == WIDE_SECOND) {
            continue;
        }
        const std::string text = cell_text(frame, cell);
        wchar_t wide[CCHARW_MAX + 1] = {};
        std::mbstate_t state{};
        size_t n = 0;
        for (size_t i = 0; i < text.size() && n < CCHARW_MAX;) {
            const size_t used = mbrtowc(&wide[n], text.data() + i, text.size() - i, &state);
            if (used == 0 || used > text.size() - i) {
                wide[n] = static_cast<unsigned char>(text[i]);
                state = std::mbstate_t{};
                ++i;
            } else {
                i += used;
            }
            ++n;
        }
        const chtype attribute = looks(cell);
        cchar_t character{};
        setcchar(&character, wide, static_cast<attr_t>(attribute & A_ATTRIBUTES & ~A_COLOR),
                 static_cast<short>(PAIR_NUMBER(attribute)), nullptr);
        line.push_back(character);
    }
    mvadd_wchnstr(row, 0, line.data(), static_cast<int>(line.size()));
}

} // namespace

void present_in_monochrome(bool monochrome) {
    monochrome_looks = monochrome;
}

void present(screen_frame &frame) {
    static const bool pairs_defined = (monochrome_looks || (define_colour_pairs(), true));
    (void)pairs_defined;
    static const look_attributes looks;
    static std::vector<chtype> lines;
    static std::vector<char> has_line;
    // Everything is handed over when the size changed; otherwise a row
    // that curses saw drawn on since the last frame (a resize keeps rows
    // it then blanks, say) is handed over too.
    const bool all = !shown_any || shown.rows != frame.rows || shown.cols != frame.cols ||
                     getmaxy(stdscr) != frame.rows || getmaxx(stdscr) != frame.cols;
    const auto width = static_cast<size_t>(frame.cols);
    lines.resize(static_cast<size_t>(frame.rows) * width);
    has_line.assign(static_cast<size_t>(frame.rows), 0);
    const auto line_of = [&](std::vector<chtype> &from, int row) {
        return from.data() + static_cast<size_t>(row) * width;
    };
    for (int r = 0; r < frame.rows; ++r) {
        const auto i = static_cast<size_t>(r);
        chtype *out = line_of(lines, r);
        if (!all && !is_linetouched(stdscr, r) && same_row(shown, frame, r)) {
            if (shown_has_line[i] != 0) {
                std::copy_n(line_of(shown_lines, r), width, out);
                has_line[i] = 1;
            }
            continue;
        }
        if (!row_is_single_byte(frame, r)) {
            hand_over_wide(frame, r, looks);
            continue;
        }
        int from = -1;
        for (const int k : {r + 1, r - 1}) {
            if (!all && k >= 0 && k < frame.rows && shown_has_line[static_cast<size_t>(k)] != 0 &&
                same_row(shown, k, frame, r)) {
                from = k;
                break;
            }
        }
        if (from >= 0) {
            std::copy_n(line_of(shown_lines, from), width, out);
        } else {
            convert_single_byte(frame, r, looks, out);
        }
        has_line[i] = 1;
        mvaddchnstr(r, 0, out, frame.cols);
    }
    curs_set(frame.cursor_shown ? 1 : 0);
    move(frame.cursor_row, frame.cursor_col);
    refresh();
    std::swap(shown, frame);
    std::swap(shown_lines, lines);
    std::swap(shown_has_line, has_line);
    shown_any = true;
}

void present_bottom_text(int rows, int cols, const std::string &text, bool blank) {
    screen_frame frame = shown;
    if (blank) {
        clear_frame(frame, rows, cols);
    } else {
        fit_frame(frame, rows, cols);
    }
    draw_bottom_text(frame, text);
    present(frame);
}
