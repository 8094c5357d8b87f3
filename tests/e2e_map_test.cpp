// The difference map on a real terminal: cell colours, cursor, arrows, mouse, resize.
#include "fixtures.h"
#include "term_session.h"

#include <gtest/gtest.h>

namespace {

// The map as letters, one row per map row: s(ame), d(ifferent), n(o data), C(ursor).
std::vector<std::string> map_letters(const term_session &t) {
    std::vector<std::string> rows;
    for (int row = 2; row <= t.rows() - 10; ++row) {
        std::string letters;
        for (int col = 2; col <= t.cols() - 3; ++col) {
            const screen_cell c = t.cell(row, col);
            char letter = '?';
            if (c.text == " " && !c.bold) {
                if (c.fg == WHITE && c.bg == BLUE) {
                    letter = 's';
                } else if (c.fg == WHITE && c.bg == RED) {
                    letter = 'd';
                } else if (c.fg == BLACK && c.bg == CYAN) {
                    letter = 'n';
                } else if (c.fg == BLACK && c.bg == YELLOW) {
                    letter = 'C';
                }
            }
            letters += letter;
        }
        rows.push_back(letters);
    }
    return rows;
}

// Where the one cursor cell is, as a cell index; -1 unless there is exactly one.
int cursor_cell(const term_session &t) {
    const std::vector<std::string> rows = map_letters(t);
    int found = -1;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] == 'C') {
                if (found != -1) {
                    return -1;
                }
                found = static_cast<int>(r * rows[r].size() + c);
            }
        }
    }
    return found;
}

std::string label(const term_session &t) {
    std::string s = t.text(0, t.cols() - 14, 12);
    return s.substr(s.find(" 0x"));
}

} // namespace

TEST(Map, CellColoursForAPrefixPair) {
    temp_dir dir;
    const std::string a = dir.file("a", "0123456789");
    const std::string b = dir.file("b", "01234");
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    const std::vector<std::string> rows = map_letters(t);
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], "Cssssddddd" + std::string(66, 'n'));
    for (size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r], std::string(76, 'n')) << r;
    }
    // Beside and below the map the screen stays blank.
    for (int row = 2; row <= 16; ++row) {
        EXPECT_EQ(t.text(row, 0, 2), "  ");
        EXPECT_EQ(t.text(row, 78, 2), "  ");
    }
    EXPECT_EQ(t.row_text(16), std::string(80, ' '));
}

TEST(Map, ArrowKeysMoveTheCursorAndTheStrip) {
    temp_dir dir;
    const std::string a = dir.file("a", "0123456789");
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    EXPECT_EQ(cursor_cell(t), 0);
    for (int i = 0; i < 3; ++i) {
        t.press(keys::RIGHT, 60);
    }
    EXPECT_EQ(cursor_cell(t), 3);
    EXPECT_EQ(label(t), " 0x0003");
    EXPECT_EQ(t.text(18, 2, 6), "0x3  3");
    // Cell 79 is empty and starts at 10: the cursor lands on cell 10.
    t.press(keys::DOWN);
    EXPECT_EQ(cursor_cell(t), 10);
    EXPECT_EQ(label(t), " 0x000a");
    EXPECT_EQ(t.text(18, 2, 4), "0xa ");
    t.press(keys::RIGHT);
    EXPECT_EQ(cursor_cell(t), 10);
    t.press(keys::UP);
    EXPECT_EQ(cursor_cell(t), 0);
    t.press(keys::LEFT);
    EXPECT_EQ(cursor_cell(t), 0);
    // Page Down moves the strip by a row of 17 bytes; the cursor follows the offset.
    t.press(keys::PAGE_DOWN);
    EXPECT_EQ(cursor_cell(t), 0);
    EXPECT_EQ(label(t), " 0x0000"); // 0 + 18 is not below 10: no step
}

TEST(Map, ClicksMoveTheCursorAndDoubleClicksOpenTheFullView) {
    temp_dir dir;
    std::string data(3000, 'a');
    const std::string a = dir.file("a", data);
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    // 3000 bytes in 1064 cells: cells 0 to 871 hold 3 bytes.
    t.click(2, 12);
    t.settle(400);
    EXPECT_EQ(cursor_cell(t), 10);
    EXPECT_EQ(label(t), " 0x001e");
    t.click(17, 10); // the names row is in the click area but holds no cell
    t.settle(400);
    EXPECT_EQ(cursor_cell(t), 10);
    t.double_click(18, 10); // the strip: nothing
    t.settle(400);
    EXPECT_EQ(cursor_cell(t), 10);
    EXPECT_EQ(t.text(24, 2, 22), "Quit: q | Hex Mode: m ");
    EXPECT_EQ(t.text(24, 24, 12), "| Full View:");
    t.double_click(2, 7);
    t.settle(400);
    EXPECT_EQ(t.text(24, 24, 13), "| Mixed View:");
    EXPECT_EQ(label(t), " 0x000f");
    EXPECT_EQ(t.text(3, 2, 5), "0x00f");
    // In the full view clicks change nothing.
    t.double_click(5, 20);
    t.settle(400);
    EXPECT_EQ(label(t), " 0x000f");
    EXPECT_EQ(t.text(24, 24, 13), "| Mixed View:");
}

TEST(Map, EmptyCellsAndEmptyFiles) {
    temp_dir dir;
    const std::string ten = dir.file("ten", "0123456789");
    const std::string empty = dir.file("empty", "");
    {
        term_session t({ten}, 25, 80);
        wait_first_screen(t);
        t.click(8, 46); // cell 500, empty: it starts at 10
        t.settle(400);
        EXPECT_EQ(cursor_cell(t), 10);
        EXPECT_EQ(label(t), " 0x000a");
    }
    {
        term_session t({empty}, 25, 80);
        wait_first_screen(t);
        EXPECT_EQ(map_letters(t)[0], "C" + std::string(75, 'n'));
        for (std::string_view key : {keys::RIGHT, keys::DOWN, keys::PAGE_DOWN}) {
            t.press(key);
            EXPECT_EQ(cursor_cell(t), 0);
        }
        t.double_click(10, 40);
        t.settle(400);
        EXPECT_EQ(label(t), " 0x0000");
        EXPECT_EQ(t.text(3, 6, 4), "    ");
        EXPECT_EQ(t.cell(3, 6).bg, CYAN);
    }
}

TEST(Map, ResizeRebuildsTheMapAndKeepsOffsetModeAndView) {
    temp_dir dir;
    std::string data(1000000, 'a');
    std::string other = data;
    other[999999] = 'b';
    const std::string a = dir.file("a", data);
    const std::string b = dir.file("b", other);
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    EXPECT_EQ(map_letters(t)[13].back(), 'd');
    // Cell 5 covers 4700 to 5639; its start in the new partition's cell 8 (548 or 549 bytes).
    t.press(keys::RIGHT, 60);
    t.press(keys::RIGHT, 60);
    t.press(keys::RIGHT, 60);
    t.press(keys::RIGHT, 60);
    t.press(keys::RIGHT, 60);
    EXPECT_EQ(label(t), " 0x125c");
    t.press("m");
    t.resize(30, 100);
    ASSERT_TRUE(t.wait_until([&] { return t.cell(29, 99).bg == WHITE; }));
    t.settle(200);
    EXPECT_EQ(label(t), " 0x125c");
    EXPECT_EQ(t.text(29, 2, 25), "Quit: q | ASCII Mode: m |");
    const std::vector<std::string> rows = map_letters(t);
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows[0].size(), 96u);
    EXPECT_EQ(cursor_cell(t), 8); // 4700 / 549
    EXPECT_EQ(rows[18].back(), 'd');
    EXPECT_EQ(rows[18][94], 's');
}

TEST(Map, SmallestScreen) {
    temp_dir dir;
    const std::string a = dir.filled("a", 100, 's');
    std::string other(100, 's');
    other[50] = 'd';
    const std::string b = dir.file("b", other);
    term_session t({a, b}, 16, 10);
    wait_first_screen(t);
    // 6 x 5 cells: 10 cells of 4 bytes, then 20 of 3; offset 50 is in cell 13.
    const std::vector<std::string> rows = map_letters(t);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Csssss");
    EXPECT_EQ(rows[1], "ssssss");
    EXPECT_EQ(rows[2], "sdssss");
    EXPECT_EQ(rows[4], "ssssss");
    EXPECT_EQ(t.row_text(7).substr(0, 6), "      "); // blank row below the map
    t.click(6, 7);                                   // the last cell starts at 97
    t.settle(400);
    EXPECT_EQ(cursor_cell(t), 29);
    EXPECT_EQ(t.text(0, 1, 7), " 0x0061");
    t.press(keys::LEFT);
    EXPECT_EQ(cursor_cell(t), 28);
    EXPECT_EQ(t.text(0, 1, 7), " 0x005e");
}
