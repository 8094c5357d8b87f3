// Frames and the primitives that compose them: text and runs of cells put
// where the terminal library would put them.
#include "screen_frame.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

void clear_frame(screen_frame &frame, int rows, int cols) {
    frame.rows = std::max(rows, 0);
    frame.cols = std::max(cols, 0);
    frame.cells.resize(static_cast<size_t>(frame.rows) * static_cast<size_t>(frame.cols));
    // The first row blank, then copied down in bulk: far fewer steps than
    // one cell at a time.
    if (!frame.cells.empty()) {
        const auto width = static_cast<size_t>(frame.cols);
        std::fill_n(frame.cells.begin(), width, frame_cell{});
        for (size_t at = width; at < frame.cells.size(); at += width) {
            std::copy_n(frame.cells.begin(), width, frame.cells.begin() + static_cast<long>(at));
        }
    }
    frame.texts.clear();
    frame.cursor_row = 0;
    frame.cursor_col = 0;
}

screen_frame blank_frame(int rows, int cols) {
    screen_frame frame;
    clear_frame(frame, rows, cols);
    return frame;
}

void fit_frame(screen_frame &frame, int rows, int cols) {
    if (rows == frame.rows && cols == frame.cols) {
        return;
    }
    screen_frame fitted = blank_frame(rows, cols);
    fitted.texts = frame.texts;
    for (int r = 0; r < std::min(rows, frame.rows); ++r) {
        for (int c = 0; c < std::min(cols, frame.cols); ++c) {
            cell_at(fitted, r, c) = cell_at(frame, r, c);
        }
    }
    fitted.cursor_row = std::min(frame.cursor_row, std::max(rows - 1, 0));
    fitted.cursor_col = std::min(frame.cursor_col, std::max(cols - 1, 0));
    fitted.cursor_shown = frame.cursor_shown;
    frame = std::move(fitted);
}

frame_cell &cell_at(screen_frame &frame, int row, int col) {
    return frame.cells[static_cast<size_t>(row) * static_cast<size_t>(frame.cols) +
                       static_cast<size_t>(col)];
}

const frame_cell &cell_at(const screen_frame &frame, int row, int col) {
    return frame.cells[static_cast<size_t>(row) * static_cast<size_t>(frame.cols) +
                       static_cast<size_t>(col)];
}

std::string cell_text(const screen_frame &frame, const frame_cell &cell) {
    if (cell.columns == WIDE_SECOND) {
        return "";
    }
    if (cell.text != 0) {
        return frame.texts[cell.text - 1];
    }
    return std::string(1, cell.ch);
}

bool row_is_single_byte(const screen_frame &frame, int row) {
    if (frame.texts.empty()) {
        return true; // every longer character has a text
    }
    const frame_cell *cells = &cell_at(frame, row, 0);
    return std::none_of(cells, cells + frame.cols,
                        [](const frame_cell &c) { return c.text != 0 || c.columns != ONE_COLUMN; });
}

bool same_row(const screen_frame &a, const screen_frame &b, int row) {
    return same_row(a, row, b, row);
}

bool same_row(const screen_frame &a, int row_a, const screen_frame &b, int row_b) {
    static_assert(sizeof(frame_cell) == 8, "cells compare as bytes: no padding");
    const frame_cell *x = &cell_at(a, row_a, 0);
    const frame_cell *y = &cell_at(b, row_b, 0);
    const auto count = static_cast<size_t>(a.cols);
    const bool same_bytes = memcmp(x, y, count * sizeof(frame_cell)) == 0;
    // Rows of one-byte characters, nearly all of them, are told apart by
    // their bytes; those with longer characters by the texts as well.
    if (same_bytes && row_is_single_byte(a, row_a)) {
        return true;
    }
    if (!same_bytes && row_is_single_byte(a, row_a) && row_is_single_byte(b, row_b)) {
        return false;
    }
    for (size_t c = 0; c < count; ++c) {
        if (x[c].ch != y[c].ch || x[c].role != y[c].role || x[c].bold != y[c].bold ||
            x[c].columns != y[c].columns || (x[c].text == 0) != (y[c].text == 0) ||
            (x[c].text != 0 && a.texts[x[c].text - 1] != b.texts[y[c].text - 1])) {
            return false;
        }
    }
    return true;
}

namespace {

// Makes (row, col) free for a new character: the other column of a wide
// character that it cuts in half is left blank.
void free_cell(screen_frame &frame, int row, int col) {
    const frame_cell &cell = cell_at(frame, row, col);
    int partner = -1;
    if (cell.columns == WIDE_FIRST) {
        partner = col + 1;
    } else if (cell.columns == WIDE_SECOND) {
        partner = col - 1;
    }
    if (partner >= 0 && partner < frame.cols) {
        frame_cell &p = cell_at(frame, row, partner);
        p.ch = ' ';
        p.text = 0;
        p.columns = ONE_COLUMN;
    }
}

uint32_t add_text(screen_frame &frame, std::string_view text) {
    frame.texts.emplace_back(text);
    return static_cast<uint32_t>(frame.texts.size());
}

// The terminal library's printing position as text is put.
struct pen {
    screen_frame &frame;
    int y;
    int x;
    look role;
    bool bold;

    // Puts a character of `width` columns (1 or 2) at the pen; false when
    // the text must stop, at the bottom right corner.
    bool put(char ch, std::string_view text, int width) {
        if (width == 2 && x + 2 > frame.cols) {
            // What is left of the row stays blank, and the character goes on the next one.
            while (x < frame.cols) {
                free_cell(frame, y, x);
                cell_at(frame, y, x++) = frame_cell{' ', role, bold, ONE_COLUMN, 0};
            }
            if (!next_row()) {
                return false;
            }
        }
        for (int i = 0; i < width; ++i) {
            free_cell(frame, y, x + i);
        }
        const uint32_t index = text.empty() ? 0 : add_text(frame, text);
        if (width == 2) {
            cell_at(frame, y, x) = frame_cell{' ', role, bold, WIDE_FIRST, index};
            cell_at(frame, y, x + 1) = frame_cell{' ', role, bold, WIDE_SECOND, 0};
        } else {
            cell_at(frame, y, x) = frame_cell{ch, role, bold, ONE_COLUMN, index};
        }
        x += width;
        return x < frame.cols || next_row();
    }

    // A combining mark: it joins the character before the pen, which on the
    // first column is the last of the row above.
    void join(std::string_view mark) {
        int row = y;
        int col = x - 1;
        if (col < 0) {
            row = y - 1;
            col = frame.cols - 1;
        }
        if (row < 0) {
            return;
        }
        frame_cell *cell = &cell_at(frame, row, col);
        if (cell->columns == WIDE_SECOND && col > 0) {
            cell = &cell_at(frame, row, col - 1);
        }
        if (cell->text == 0) {
            cell->text = add_text(frame, std::string(1, cell->ch));
        }
        frame.texts[cell->text - 1] += mark;
    }

    // After the last column: the next row, or at the bottom the pen stays in
    // the last column and nothing more is put.
    bool next_row() {
        if (y + 1 >= frame.rows) {
            x = frame.cols - 1;
            return false;
        }
        ++y;
        x = 0;
        return true;
    }
};

} // namespace

void put_text(screen_frame &frame, int row, int col, std::string_view text, look role, bool bold,
              size_t limit) {
    if (row < 0 || row >= frame.rows || col < 0 || col >= frame.cols) {
        return;
    }
    text = text.substr(0, limit);
    pen p{frame, row, col, role, bold};
    std::mbstate_t state{};
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            if (!p.put(static_cast<char>(byte), {}, 1)) {
                break;
            }
            continue;
        }
        wchar_t c = 0;
        size_t n = mbrtowc(&c, text.data() + i, text.size() - i, &state);
        int width = 1;
        if (n == 0 || n > text.size() - i) {
            n = 1; // nothing the screen shows is undecodable; count it as one column
            state = std::mbstate_t{};
        } else {
            width = wcwidth(c);
        }
        const std::string_view character = text.substr(i, n);
        i += n;
        if (width == 0) {
            p.join(character);
        } else if (!p.put(' ', character, std::clamp(width, 1, 2))) {
            break;
        }
    }
    frame.cursor_row = p.y;
    frame.cursor_col = p.x;
}

void put_cells(screen_frame &frame, int row, int col, const frame_cell *cells, int count) {
    if (row < 0 || row >= frame.rows || col < 0 || col >= frame.cols) {
        return;
    }
    frame.cursor_row = row;
    frame.cursor_col = col;
    const int n = std::min(count, frame.cols - col);
    if (n <= 0) {
        return;
    }
    // Only the run's ends can cut a wide character in half.
    free_cell(frame, row, col);
    free_cell(frame, row, col + n - 1);
    std::copy(cells, cells + n, &cell_at(frame, row, col));
}

std::vector<std::string> frame_text_lines(const screen_frame &frame) {
    std::vector<std::string> lines;
    for (int r = 0; r < frame.rows; ++r) {
        std::string line;
        for (int c = 0; c < frame.cols; ++c) {
            line += cell_text(frame, cell_at(frame, r, c));
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> frame_look_lines(const screen_frame &frame) {
    static const char LETTERS[LOOK_COUNT + 1] = ".sdncfm";
    std::vector<std::string> lines;
    for (int r = 0; r < frame.rows; ++r) {
        std::string line;
        for (int c = 0; c < frame.cols; ++c) {
            const frame_cell &cell = cell_at(frame, r, c);
            const char letter = LETTERS[static_cast<int>(cell.role)];
            line += cell.bold && letter != '.' ? static_cast<char>(letter - 'a' + 'A') : letter;
        }
        lines.push_back(line);
    }
    return lines;
}
