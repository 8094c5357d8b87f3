// Byte rows on a real terminal: layout, texts, colours, bold, labels, names, scrolling.
#include "fixtures.h"
#include "term_session.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// One side's cell of a byte: its two characters, colours and weight.
struct expected_cell {
    std::string text;
    int fg;
    int bg;
    bool bold;
};

void expect_cell(const term_session &t, int row, int col, const expected_cell &e) {
    EXPECT_EQ(t.text(row, col, 2), e.text) << "at " << row << "," << col;
    for (int c = col; c < col + 2; ++c) {
        const screen_cell cell = t.cell(row, c);
        EXPECT_EQ(cell.fg, e.fg) << "at " << row << "," << c;
        EXPECT_EQ(cell.bg, e.bg) << "at " << row << "," << c;
        EXPECT_EQ(cell.bold, e.bold) << "at " << row << "," << c;
    }
}

void expect_frame_text(const term_session &t, int row, int col, const std::string &text) {
    EXPECT_EQ(t.text(row, col, static_cast<int>(text.size())), text) << "row " << row;
    for (int c = col; c < col + static_cast<int>(text.size()); ++c) {
        const screen_cell cell = t.cell(row, c);
        EXPECT_EQ(cell.fg, BLACK) << row << "," << c;
        EXPECT_EQ(cell.bg, WHITE) << row << "," << c;
        EXPECT_FALSE(cell.bold) << row << "," << c;
    }
}

} // namespace

TEST(FullView, TenBytesAgainstAFiveBytePrefix) {
    temp_dir dir;
    const std::string a = dir.file("a.bin", "ABCDEFGHIJ");
    const std::string b = dir.file("b.bin", "ABCDE");
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    // max_size 10: one digit, 17 bytes a row; side A from column 6, side B from 43.
    expect_frame_text(t, 2, 6, " a.bin   ");
    expect_frame_text(t, 2, 43, " b.bin   ");
    expect_frame_text(t, 3, 2, "0x0 ");
    // Labels with more digits than max_size has run on into side A's first
    // cell, which covers them: 0x11 fits before it, 0x143 loses its last digit.
    expect_frame_text(t, 4, 2, "0x11");
    expect_frame_text(t, 22, 2, "0x14");
    for (int i = 0; i < 17; ++i) {
        const bool bold = i % 2 == 1;
        const std::string letter = std::string(" ") + static_cast<char>('A' + i);
        const int col_a = 6 + 2 * i;
        const int col_b = 43 + 2 * i;
        if (i < 5) {
            expect_cell(t, 3, col_a, {letter, WHITE, BLUE, bold});
            expect_cell(t, 3, col_b, {letter, WHITE, BLUE, bold});
        } else if (i < 10) {
            expect_cell(t, 3, col_a, {letter, WHITE, RED, bold});
            expect_cell(t, 3, col_b, {"  ", BLACK, CYAN, bold});
        } else {
            expect_cell(t, 3, col_a, {"  ", BLACK, CYAN, bold});
            expect_cell(t, 3, col_b, {"  ", BLACK, CYAN, bold});
        }
        // Rows beyond both files fill with absent cells; bold starts afresh on every row.
        expect_cell(t, 4, col_a, {"  ", BLACK, CYAN, bold});
    }
    // The gap between the sides, the columns after side B and the rows by the bars stay blank.
    EXPECT_EQ(t.text(3, 40, 3), "   ");
    EXPECT_EQ(t.cell(3, 41).bg, DEFAULT_COLOUR);
    EXPECT_EQ(t.text(3, 77, 3), "   ");
    EXPECT_EQ(t.text(3, 0, 2), "  ");
    EXPECT_EQ(t.row_text(1), std::string(80, ' '));
    EXPECT_EQ(t.row_text(23), std::string(80, ' '));
}

TEST(FullView, AsciiAndHexTexts) {
    temp_dir dir;
    const std::string bytes("\x48\x65\x6c\x41\x20\x2e\x0a\x7f\x80\xff\x7e", 11);
    const std::string a = dir.file("a", bytes);
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    EXPECT_EQ(t.text(3, 6, 22), " H e l A   . . . . . ~");
    t.press("m");
    EXPECT_EQ(t.text(3, 6, 22), "48656c41202e0a7f80ff7e");
    EXPECT_EQ(t.text(3, 43, 22), "48656c41202e0a7f80ff7e");
    expect_cell(t, 3, 6, {"48", WHITE, BLUE, false});
    expect_cell(t, 3, 8, {"65", WHITE, BLUE, true});
    expect_cell(t, 3, 10, {"6c", WHITE, BLUE, false});
}

TEST(FullView, LabelsFollowTheExtentAndScrolling) {
    temp_dir dir;
    // 4660 bytes (hex 1234): four digits, 16 bytes a row; labels in 2-8, side A 9-40, B 44-75.
    std::string data(4660, 'x');
    data[0x25] = 'y';
    const std::string a = dir.file("a", data);
    const std::string b = dir.file("b", std::string(4660, 'x'));
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    expect_frame_text(t, 5, 2, "0x0020 ");
    expect_frame_text(t, 6, 2, "0x0030 ");
    expect_cell(t, 5, 9 + 2 * 5, {" y", WHITE, RED, true});
    expect_cell(t, 5, 44 + 2 * 5, {" x", WHITE, RED, true});
    expect_cell(t, 5, 44 + 2 * 15, {" x", WHITE, BLUE, true});
    EXPECT_EQ(t.text(5, 76, 4), "    ");
    t.press(keys::DOWN);
    expect_frame_text(t, 3, 2, "0x0010 ");
    EXPECT_EQ(t.text(0, 71, 7), " 0x0010");
    t.press(keys::PAGE_DOWN);
    t.press(keys::PAGE_DOWN);
    expect_frame_text(t, 3, 2, "0x0030 ");
    t.press(keys::UP);
    t.press(keys::PAGE_UP);
    expect_frame_text(t, 3, 2, "0x0010 ");
}

TEST(FullView, ScrollingStopsNearTheEnd) {
    temp_dir dir;
    // 100 bytes: two digits, 16 bytes a row; scrolling down stops at 96.
    const std::string a = dir.filled("a", 100, 'z');
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    for (int i = 0; i < 8; ++i) {
        t.press(keys::DOWN, 60);
    }
    EXPECT_EQ(t.text(0, 71, 7), " 0x0060");
    expect_frame_text(t, 3, 2, "0x60 ");
    EXPECT_EQ(t.text(3, 7, 32), " z z z z" + std::string(24, ' '));
    for (int i = 0; i < 8; ++i) {
        t.press(keys::UP, 60);
    }
    EXPECT_EQ(t.text(0, 71, 7), " 0x0000");
}

TEST(FullView, LabelsLongerThanTheDigitsRunIntoSideA) {
    temp_dir dir;
    // 240 bytes (hex f0): two digits, 16 bytes a row; row 16 starts at 256, beyond both files.
    const std::string a = dir.filled("a", 240, 'q');
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    expect_frame_text(t, 19, 2, "0x100");
    expect_cell(t, 19, 7, {"  ", BLACK, CYAN, false});
    expect_frame_text(t, 18, 2, "0xf0 ");
}

TEST(NamesRow, ShowsBaseNamesWhole) {
    temp_dir dir;
    const std::string a = dir.file("dir/sub/first.bin", "abc");
    const std::string b = dir.file("dir\\second.bin", "abc");
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    // The mixed view's names row is rows - 8.
    expect_frame_text(t, 17, 6, " first.bin   ");
    expect_frame_text(t, 17, 43, " second.bin   ");
    t.press("v");
    expect_frame_text(t, 2, 6, " first.bin   ");
    expect_frame_text(t, 2, 43, " second.bin   ");
}

TEST(MixedView, StripOfFiveRowsBelowTheNames) {
    temp_dir dir;
    const std::string a = dir.filled("a", 200, 'k');
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    // Two digits, 16 bytes a row: strip rows 18 to 22 from offset 0.
    const char *labels[] = {"0x00 ", "0x10 ", "0x20 ", "0x30 ", "0x40 "};
    for (int i = 0; i < 5; ++i) {
        expect_frame_text(t, 18 + i, 2, labels[i]);
        expect_cell(t, 18 + i, 7, {" k", WHITE, BLUE, false});
        expect_cell(t, 18 + i, 9, {" k", WHITE, BLUE, true});
    }
    EXPECT_EQ(t.row_text(23), std::string(80, ' '));
    EXPECT_EQ(t.row_text(16), std::string(80, ' '));
    t.press(keys::PAGE_DOWN);
    expect_frame_text(t, 18, 2, "0x10 ");
    t.press(keys::PAGE_UP);
    expect_frame_text(t, 18, 2, "0x00 ");
}

TEST(ByteRows, ShowTheFileAsItIsAtEachRedraw) {
    temp_dir dir;
    const std::string a = dir.file("a", "0123456789");
    const std::string b = dir.file("b", "0123456789");
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    EXPECT_EQ(t.text(3, 43, 20), " 0 1 2 3 4 5 6 7 8 9");
    {
        std::fstream f(b, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(3);
        f.write("X", 1);
    }
    t.press("X"); // any key redraws
    EXPECT_EQ(t.text(3, 43, 20), " 0 1 2 X 4 5 6 7 8 9");
    expect_cell(t, 3, 43 + 6, {" X", WHITE, RED, true});
    expect_cell(t, 3, 6 + 6, {" 3", WHITE, RED, true});
    dir.file("b", "0123"); // truncated: the bytes after it are absent now
    t.press("X");
    expect_cell(t, 3, 43 + 8, {"  ", BLACK, CYAN, false});
    expect_cell(t, 3, 6 + 8, {" 4", WHITE, RED, false});
}

TEST(ByteRows, NarrowScreensDrawLabelsOnly) {
    temp_dir dir;
    const std::string a = dir.filled("a", 100, 'w');
    // 12 columns with two digits: column_units 0, no byte fits and nothing scrolls.
    term_session t({a}, 20, 12);
    wait_first_screen(t);
    t.press("v");
    t.press(keys::DOWN);
    t.press(keys::PAGE_DOWN);
    for (int row = 3; row < 18; ++row) {
        EXPECT_EQ(t.text(row, 2, 5), "0x00 ") << row;
    }
    EXPECT_EQ(t.text(0, 3, 7), " 0x0000");
}

TEST(NamesRow, LongNamesAreCutWhereTheRowEnds) {
    temp_dir dir;
    std::string a = random_bytes(3000, 7);
    a[0] = 'A';
    std::string b = a;
    b[0] = 'X';
    const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/";
    const std::string fa = dir.file(deep + "router-fw-v2.3.1-20240101-release.bin", a);
    const std::string fb = dir.file(deep + "router-fw-v2.3.2-20240315-release.bin", b);
    term_session t({fa, fb}, 24, 80);
    wait_first_screen(t);
    // Three digits, 16 bytes a row: side A from column 8, side B from 43. A's
    // name runs under B's; B's is cut at the right edge.
    const std::string names =
        " router-fw-v2.3.1-20240101-release. router-fw-v2.3.2-20240315-release.bi";
    for (const int names_row : {16, 2}) {
        EXPECT_EQ(t.text(names_row, 8, 72), names) << names_row;
        // The first byte row below keeps its label and A's first byte.
        EXPECT_EQ(t.text(names_row + 1, 2, 6), "0x000 ") << names_row;
        EXPECT_EQ(t.cell(names_row + 1, 8).bg, RED) << names_row;
        EXPECT_EQ(t.text(names_row + 1, 8, 2), " A") << names_row;
        EXPECT_EQ(t.cell(names_row + 1, 43).bg, RED) << names_row;
        EXPECT_EQ(t.text(names_row + 1, 43, 2), " X") << names_row;
        t.press("v");
    }
    // The title, longer than two rows, goes on into row 1 and no further:
    // the margins of row 2 stay blank.
    EXPECT_EQ(t.cell(1, 0).bg, WHITE);
    EXPECT_EQ(t.cell(2, 0).bg, DEFAULT_COLOUR);
    EXPECT_EQ(t.text(2, 0, 2), "  ");
    t.press("v");
    EXPECT_EQ(t.cell(2, 0).bg, DEFAULT_COLOUR);
    EXPECT_EQ(t.cell(2, 1).bg, DEFAULT_COLOUR);
}
