// The screen frame: both bars and the colour scheme that all drawing follows.
#include "viewer.h"

#include <algorithm>
#include <cinttypes>
#include <curses.h>
#include <cwchar>
#include <cwctype>
#include <vector>

std::string status_text(int mode, int view) {
    std::string text = "Quit: q | ";
    // Hex and text together counts as hex: "m" leads to ASCII from both.
    text += mode != MODE_ASCII ? "ASCII Mode: m | " : "Hex Mode: m | ";
    text += view == VIEW_FULL ? "Mixed View: v | Arrow Keys to Move"
                              : "Full View: v | Page & Arrow Keys to Move";
    return text;
}

std::string offset_label(uint64_t top_offset) {
    char label[32];
    snprintf(label, sizeof label, " 0x%04" PRIx64, top_offset);
    return label;
}

void init_colour_pairs() {
    init_pair(PAIR_SAME, COLOR_WHITE, COLOR_BLUE);
    init_pair(PAIR_DIFFERENT, COLOR_WHITE, COLOR_RED);
    init_pair(PAIR_NO_DATA, COLOR_BLACK, COLOR_CYAN);
    init_pair(PAIR_CURSOR, COLOR_BLACK, COLOR_YELLOW);
    init_pair(PAIR_FRAME, COLOR_BLACK, COLOR_WHITE);
}

int frame_attribute() {
    return static_cast<int>(COLOR_PAIR(PAIR_FRAME) | A_BOLD);
}

void draw_bar(int row, int cols) {
    if (cols > 0) {
        const std::vector<chtype> bar(static_cast<size_t>(cols),
                                      ' ' | static_cast<chtype>(frame_attribute()));
        mvaddchnstr(row, 0, bar.data(), cols);
    }
}

void draw_frame(const file_side &side_a, const file_side &side_b, uint64_t top_offset, int cols,
                int rows, int view, int mode) {
    // The first redraw comes before any body has defined the pairs, so the
    // frame defines the one it uses itself.
    init_pair(PAIR_FRAME, COLOR_BLACK, COLOR_WHITE);
    const int frame = frame_attribute();
    attron(frame);
    draw_bar(0, cols);
    draw_bar(rows - 1, cols);
    // A long title goes on into row 1, which is blank, and no further: the
    // body's rows are the body's.
    const std::string title =
        "bivisor: " + display_name(side_a.name) + " vs. " + display_name(side_b.name);
    const std::string first = cut_to_columns(title, cols - 2);
    mvaddstr(0, 2, first.c_str());
    const std::string second = cut_to_columns(std::string_view(title).substr(first.size()), cols);
    mvaddstr(1, 0, second.c_str());
    // The label ends two columns before the right edge and covers the title;
    // when it does not fit its start column is negative and curses draws nothing.
    const std::string label = offset_label(top_offset);
    mvaddstr(0, cols - static_cast<int>(label.size()) - 2, label.c_str());
    // The bottom row cannot wrap, so a status text too long for it is cut at the edge.
    mvaddstr(rows - 1, 2, status_text(mode, view).c_str());
    attroff(frame);
}

void draw_bottom_text(int rows, int cols, const std::string &text) {
    // Defined here too: a long task may show its progress before any redraw.
    init_pair(PAIR_FRAME, COLOR_BLACK, COLOR_WHITE);
    const int frame = frame_attribute();
    attron(frame);
    draw_bar(rows - 1, cols);
    // The bottom row cannot wrap: what does not fit is cut at the edge.
    mvaddstr(rows - 1, 2, text.c_str());
    attroff(frame);
}

void draw_bottom_line(const viewer_state &state) {
    const bool prompting = state.prompt.kind != prompt_kind::none;
    curs_set(prompting ? 1 : 0);
    if (!prompting && state.message.empty()) {
        return;
    }
    // The prompt keeps the last column free for the cursor after its text.
    draw_bottom_text(state.rows, state.cols,
                     prompting ? prompt_line(state.prompt, state.mode, state.cols - 3)
                               : state.message);
    if (prompting) {
        // The cursor stands after the text, or in the last column when the text is cut.
        int y = 0;
        int x = 0;
        getyx(stdscr, y, x);
        (void)y;
        move(state.rows - 1, std::min(x, state.cols - 1));
    }
}
