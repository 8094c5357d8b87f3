// Rows on a power-of-two grid ("w") and hex with text ("t") on a real terminal.
#include "fixtures.h"
#include "term_session.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

const std::string FULL_ASCII = "Quit: q | Hex Mode: m | Mixed View: v | Arrow Keys to Move";
const std::string FULL_HEX = "Quit: q | ASCII Mode: m | Mixed View: v | Arrow Keys to Move";
const std::string MIXED_HEX = "Quit: q | ASCII Mode: m | Full View: v | Page & Arrow Keys to Move";

// The row labels of the rows from `first` on, as far as `digits` reach.
std::vector<std::string> labels(const term_session &t, int first, int count, int digits) {
    std::vector<std::string> shown;
    for (int row = first; row < first + count; ++row) {
        shown.push_back(t.text(row, 2, 2 + digits));
    }
    return shown;
}

// The first `size` bytes of a file.
std::string head_of(const std::string &path, size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The first `n` bytes in lower-case hex, two digits each.
std::string head_hex(const std::string &bytes, size_t n) {
    std::string hex;
    for (size_t i = 0; i < n && i < bytes.size(); ++i) {
        char two[3];
        snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
        hex += two;
    }
    return hex;
}

void expect_bg(const term_session &t, int row, int col, int length, int bg) {
    for (int c = col; c < col + length; ++c) {
        EXPECT_EQ(t.cell(row, c).bg, bg) << row << "," << c;
    }
}

void expect_look(const term_session &t, int row, int col, int length, int fg, int bg, bool bold) {
    for (int c = col; c < col + length; ++c) {
        const screen_cell cell = t.cell(row, c);
        EXPECT_EQ(cell.fg, fg) << row << "," << c;
        EXPECT_EQ(cell.bg, bg) << row << "," << c;
        EXPECT_EQ(cell.bold, bold) << row << "," << c;
    }
}

} // namespace

TEST(RowWidth, SixDigitLabelsGoFromFifteenToEightBytesARow) {
    temp_dir dir;
    // 0x100000 bytes: six label digits, 15 bytes a row on 80 columns.
    const std::string a = dir.sparse("a", 0x100000, {{9, 'X'}, {0x1234, 'Y'}});
    const std::string b = dir.sparse("b", 0x100000);
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    EXPECT_EQ(labels(t, 3, 3, 6), (std::vector<std::string>{"0x000000", "0x00000f", "0x00001e"}));
    t.press("w");
    EXPECT_EQ(labels(t, 3, 4, 6),
              (std::vector<std::string>{"0x000000", "0x000008", "0x000010", "0x000018"}));
    // Eight bytes on each side; side B keeps its column and the rest of side A stays blank.
    EXPECT_EQ(t.text(4, 11, 16), " . X . . . . . .");
    expect_look(t, 4, 13, 2, WHITE, RED, true);
    expect_look(t, 4, 46, 2, WHITE, RED, true);
    EXPECT_EQ(t.text(4, 27, 17), std::string(17, ' '));
    EXPECT_EQ(t.cell(4, 27).bg, DEFAULT_COLOUR);
    EXPECT_EQ(t.text(4, 44, 16), " . . . . . . . .");
    EXPECT_EQ(t.text(4, 60, 20), std::string(20, ' '));
    EXPECT_EQ(t.text(2, 44, 5), " b   ");
    // Scrolling moves by the new row width, in both views.
    t.press(keys::DOWN);
    EXPECT_EQ(shown_label(t), " 0x0008");
    t.press("v");
    t.press(keys::PAGE_DOWN);
    EXPECT_EQ(shown_label(t), " 0x0010");
    EXPECT_EQ(labels(t, 18, 2, 6), (std::vector<std::string>{"0x000010", "0x000018"}));
    // "g" rounds down to the grid; Home goes to 0.
    t.press("g0x1236\r");
    EXPECT_EQ(shown_label(t), " 0x1230");
    EXPECT_EQ(t.text(18, 11, 16), " . . . . Y . . .");
    t.press("\033[1~");
    EXPECT_EQ(shown_label(t), " 0x0000");
    // The shift by a row moves B by the row width.
    t.press("}");
    EXPECT_EQ(t.text(17, 44, 10), " b +0x8   ");
    t.press("=");
    // The grid lasts through the mode, a resize, "t" and the view.
    t.press("m");
    t.resize(25, 100);
    ASSERT_TRUE(t.wait_until([&] { return t.cell(24, 99).bg == WHITE; }));
    t.settle(300);
    EXPECT_EQ(bottom_text(t), MIXED_HEX);
    // 100 columns: 20 bytes fit, 16 on the grid; with text 13 fit, 8 on the grid.
    EXPECT_EQ(labels(t, 18, 2, 6), (std::vector<std::string>{"0x000000", "0x000010"}));
    t.press("t");
    EXPECT_EQ(labels(t, 18, 2, 6), (std::vector<std::string>{"0x000000", "0x000008"}));
    t.press("v");
    EXPECT_EQ(labels(t, 3, 2, 6), (std::vector<std::string>{"0x000000", "0x000008"}));
    t.press("t");
    t.press("g0x1236\r");
    EXPECT_EQ(shown_label(t), " 0x1230");
    // "w" again: as many as fit, from where the rows stand.
    t.press("w");
    EXPECT_EQ(labels(t, 3, 2, 6), (std::vector<std::string>{"0x001230", "0x001244"}));
    t.press("g0x1236\r");
    EXPECT_EQ(shown_label(t), " 0x1236");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(RowWidth, FourDigitLabelsKeepSixteenBytes) {
    temp_dir dir;
    std::string data(0x1234, 'x');
    data[0x25] = 'y';
    const std::string a = dir.file("a", data);
    const std::string b = dir.file("b", std::string(0x1234, 'x'));
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    for (const bool full : {false, true}) {
        if (full) {
            t.press("v");
        }
        std::vector<std::string> before;
        for (int row = 0; row < 25; ++row) {
            before.push_back(t.row_text(row));
        }
        t.press("w");
        for (int row = 0; row < 25; ++row) {
            EXPECT_EQ(t.row_text(row), before[static_cast<size_t>(row)]) << row;
        }
        t.press("w");
    }
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(HexAndText, ShowsTheHeaderOfAnElfPair) {
    temp_dir dir;
    // The first 8 KiB of two different programs: both begin with the ELF
    // magic and differ further on. B is shorter.
    const std::string a_bytes = head_of(bivisor_path(), 0x2000);
    const std::string b_bytes = head_of("/proc/self/exe", 0x1800);
    ASSERT_EQ(a_bytes.substr(0, 4), "\x7f"
                                    "ELF");
    ASSERT_EQ(b_bytes.size(), 0x1800u);
    const std::string a = dir.file("prog-1", a_bytes);
    const std::string b = dir.file("prog-2", b_bytes);
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    t.press("m");
    t.press("t");
    // Four digits on 80 columns: ten bytes a side; hex from 9 and 43, text from 30 and 64.
    EXPECT_EQ(bottom_text(t), FULL_HEX);
    EXPECT_EQ(t.text(3, 9, 8), "7f454c46");
    EXPECT_EQ(t.text(3, 29, 5), " .ELF");
    EXPECT_EQ(t.text(3, 43, 8), "7f454c46");
    EXPECT_EQ(t.text(3, 63, 5), " .ELF");
    EXPECT_EQ(t.cell(3, 29).bg, DEFAULT_COLOUR); // the blank column between hex and text
    EXPECT_EQ(t.text(3, 40, 3), "   ");
    EXPECT_EQ(t.cell(3, 41).bg, DEFAULT_COLOUR);
    EXPECT_EQ(t.text(3, 74, 6), std::string(6, ' '));
    EXPECT_EQ(t.text(2, 9, 10), " prog-1   ");
    EXPECT_EQ(t.text(2, 43, 10), " prog-2   ");
    // Hex cells alternate bold; the characters take their cells' colours.
    expect_look(t, 3, 9, 2, WHITE, BLUE, false);
    expect_look(t, 3, 11, 2, WHITE, BLUE, true);
    expect_look(t, 3, 30, 4, WHITE, BLUE, false);
    expect_look(t, 3, 64, 4, WHITE, BLUE, false);
    // Every byte of every row in hex and as a character, in its colour.
    for (int row = 3; row <= 22; ++row) {
        for (int i = 0; i < 10; ++i) {
            const size_t at = static_cast<size_t>((row - 3) * 10 + i);
            const auto va = static_cast<unsigned char>(a_bytes[at]);
            const auto vb = static_cast<unsigned char>(b_bytes[at]);
            ASSERT_EQ(t.text(row, 9 + 2 * i, 2), head_hex(a_bytes.substr(at), 1))
                << row << " " << i;
            ASSERT_EQ(t.text(row, 43 + 2 * i, 2), head_hex(b_bytes.substr(at), 1))
                << row << " " << i;
            const char ca = va >= 0x20 && va <= 0x7e ? static_cast<char>(va) : '.';
            const char cb = vb >= 0x20 && vb <= 0x7e ? static_cast<char>(vb) : '.';
            ASSERT_EQ(t.text(row, 30 + i, 1), std::string(1, ca)) << row << " " << i;
            ASSERT_EQ(t.text(row, 64 + i, 1), std::string(1, cb)) << row << " " << i;
            const int bg = va == vb ? BLUE : RED;
            // Hex cells of odd positions are bold; characters never are.
            for (const auto &[col, bold] : {std::pair{9 + 2 * i, i % 2 == 1},
                                            {30 + i, false},
                                            {43 + 2 * i, i % 2 == 1},
                                            {64 + i, false}}) {
                ASSERT_EQ(t.cell(row, col).bg, bg) << row << "," << col;
                ASSERT_EQ(t.cell(row, col).bold, bold) << row << "," << col;
            }
        }
    }
    // Where B has no bytes: blanks in the no-data colour on B's side, in hex and in text.
    t.press("g0x17fc\r");
    EXPECT_EQ(t.text(3, 2, 7), "0x17fc ");
    EXPECT_EQ(t.text(3, 43 + 8, 12), std::string(12, ' '));
    expect_bg(t, 3, 43 + 8, 12, CYAN);
    expect_bg(t, 3, 9 + 8, 12, RED);
    EXPECT_EQ(t.text(3, 64 + 4, 6), std::string(6, ' '));
    expect_look(t, 3, 64 + 4, 6, BLACK, CYAN, false);
    expect_look(t, 3, 30 + 4, 6, WHITE, RED, false);
    // Find takes hex bytes, as in hex mode.
    t.press("\033[1~");
    t.press("/454c46\r");
    EXPECT_EQ(shown_label(t), " 0x0001");
    // "t" again returns to hex, the mode it came from.
    t.press("\033[1~");
    t.press("t");
    EXPECT_EQ(bottom_text(t), FULL_HEX);
    EXPECT_EQ(t.text(3, 9, 32), head_hex(a_bytes, 16));
    // "m" leads from hex and text to ASCII, and "t" from there returns to ASCII.
    t.press("t");
    t.press("m");
    EXPECT_EQ(bottom_text(t), FULL_ASCII);
    EXPECT_EQ(t.text(3, 9, 8), " . E L F");
    t.press("t");
    EXPECT_EQ(bottom_text(t), FULL_HEX);
    EXPECT_EQ(t.text(3, 30, 4), ".ELF");
    t.press("t");
    EXPECT_EQ(bottom_text(t), FULL_ASCII);
    EXPECT_EQ(t.text(3, 9, 8), " . E L F");
    // With "w": eight bytes, the text right after them; side B keeps its column.
    t.press("tw");
    EXPECT_EQ(t.text(3, 9, 16), head_hex(a_bytes, 8));
    EXPECT_EQ(t.text(3, 26, 4), ".ELF");
    EXPECT_EQ(t.text(3, 43, 8), "7f454c46");
    EXPECT_EQ(t.text(3, 60, 4), ".ELF");
    EXPECT_EQ(t.text(4, 2, 7), "0x0008 ");
    // The mixed view shows the same strip under the map.
    t.press("v");
    EXPECT_EQ(bottom_text(t), MIXED_HEX);
    EXPECT_EQ(t.text(18, 9, 8), "7f454c46");
    EXPECT_EQ(t.text(18, 26, 4), ".ELF");
    EXPECT_EQ(t.text(17, 43, 10), " prog-2   ");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}
