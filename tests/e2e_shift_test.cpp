// Shifting one file against the other on a real screen: by hand and with "a".
#include "fixtures.h"
#include "term_session.h"
#include "viewer.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Counts the map cells (rows 2 to 15 on 25 x 80) in a colour.
int cells_in(const term_session &t, int colour) {
    int n = 0;
    for (int row = 2; row <= 15; ++row) {
        for (int col = 2; col <= 77; ++col) {
            n += t.cell(row, col).bg == colour ? 1 : 0;
        }
    }
    return n;
}

} // namespace

TEST(Shift, AlignLinesUpInsertedBytes) {
    temp_dir dir;
    const std::string a = random_bytes(30000, 1);
    const std::string b = std::string(512, '#') + a; // 512 bytes put in front
    term_session t({dir.file("a.bin", a), dir.file("b.bin", b)}, 25, 80);
    wait_first_screen(t);
    EXPECT_GT(cells_in(t, RED), 1000);
    t.press("a");
    // Four digits, 16 bytes a row: side A from column 9, side B from 44.
    EXPECT_EQ(t.text(17, 44, 16), " b.bin +0x200   ");
    EXPECT_EQ(cells_in(t, RED), 0);
    EXPECT_EQ(cells_in(t, BLUE), 1063); // every cell but the cursor's
    // Side B's bytes beside A's, as they now line up.
    EXPECT_EQ(t.text(18, 9, 32), t.text(18, 44, 32));
    EXPECT_EQ(t.cell(18, 44).bg, BLUE);
    t.press("i");
    // "i" tells the shift that makes them identical.
    EXPECT_EQ(bottom_text(t), "Identical with B shifted +0x200 | A 30000 B 30512 bytes");
    // "=" undoes the shift.
    t.press("=");
    EXPECT_EQ(t.text(17, 44, 10), " b.bin    ");
    EXPECT_GT(cells_in(t, RED), 1000);
}

TEST(Shift, AlignAfterMissingBytes) {
    temp_dir dir;
    const std::string a = random_bytes(30000, 2);
    const std::string b = a.substr(0, 8000) + a.substr(8100); // 100 bytes of A missing
    term_session t({dir.file("a.bin", a), dir.file("b.bin", b)}, 25, 80);
    wait_first_screen(t);
    t.press("n");
    EXPECT_EQ(shown_label(t), " 0x1f40");
    t.press("a");
    EXPECT_EQ(shown_label(t), " 0x1f40");
    EXPECT_EQ(t.text(17, 44, 16), " b.bin -0x64    ");
    // After the change the files agree: every cell from it on is blue.
    cell_map map;
    build_partition(map, 25, 80, 30000);
    const int k = find_cursor_cell(map, 8100);
    for (int cell = k + 1; cell < 1064; ++cell) {
        ASSERT_EQ(t.cell(2 + cell / 76, 2 + cell % 76).bg, BLUE) << cell;
    }
    t.press("i");
    // B's first 100 positions are empty (one region), then B's bytes stand
    // 100 places off until the change; the bar cuts the rest.
    EXPECT_EQ(bottom_text(t),
              "Differ with B shifted -0x64: first at 0x0, 2 regions, 8072 bytes differ | A 30");
    // Before it, B's bytes stand 100 places on: before B's start it has none.
    t.press("\033[1~v");
    EXPECT_EQ(t.cell(3, 44).bg, CYAN);
    EXPECT_EQ(t.text(3, 44, 4), "    ");
}

TEST(Shift, ByHandByAByteAndARow) {
    temp_dir dir;
    const std::string a = "0123456789abcdefghijklmnopqrstuvwxyz";
    term_session t({dir.file("a.bin", a), dir.file("b.bin", a)}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    // 36 bytes: two digits, 16 bytes a row; side A from column 7, side B from 42.
    struct shift_step {
        std::string key;
        std::string names; // side B's name field
        std::string b_row; // the first row's first four bytes of side B
    };
    const shift_step steps[] = {
        {"]", " b.bin +0x1   ", " 1 2 3 4"},
        {"]", " b.bin +0x2   ", " 2 3 4 5"},
        {"[", " b.bin +0x1   ", " 1 2 3 4"},
        {"}", " b.bin +0x11  ", " h i j k"},
        {"{", " b.bin +0x1   ", " 1 2 3 4"},
        {"{", " b.bin -0xf   ", "        "}, // before B's start: no bytes
        {"=", " b.bin    ", " 0 1 2 3"},
    };
    for (const shift_step &s : steps) {
        t.press(s.key);
        EXPECT_EQ(t.text(2, 42, static_cast<int>(s.names.size())), s.names) << s.key;
        EXPECT_EQ(t.text(3, 42, 8), s.b_row) << s.key;
    }
    // Past B's end it has no bytes: shifted by 30, B's sixth byte is its last.
    t.press("}}");
    t.press("[[");
    EXPECT_EQ(t.text(2, 42, 14), " b.bin +0x1e  ");
    EXPECT_EQ(t.text(3, 42, 14), " u v w x y z  ");
    EXPECT_EQ(t.cell(3, 54).bg, CYAN);
    EXPECT_EQ(t.cell(3, 52).bg, RED);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Shift, AShrinkingExtentBringsTheOffsetBack) {
    temp_dir dir;
    const std::string a = random_bytes(1000, 4);
    term_session t({dir.file("a.bin", a), dir.file("b.bin", a)}, 25, 80);
    wait_first_screen(t);
    // B shifted back by 20 rows of 16: the extent grows to 1320.
    t.press(std::string(20, '{'));
    t.press("g100%\r");
    EXPECT_EQ(shown_label(t), " 0x0527");
    // Back to no shift: 1000 bytes, and the offset where Page Down comes to rest.
    t.press("=");
    EXPECT_EQ(shown_label(t), " 0x03e0");
    EXPECT_EQ(t.text(18, 2, 6), "0x3e0 ");
    EXPECT_EQ(t.cell(18, 9).bg, BLUE);
    t.press(keys::PAGE_DOWN);
    EXPECT_EQ(shown_label(t), " 0x03e0");
    t.press(keys::PAGE_UP);
    EXPECT_EQ(shown_label(t), " 0x03d0");
    // A change that keeps or grows the extent leaves the offset alone.
    t.press("]");
    EXPECT_EQ(shown_label(t), " 0x03d0");
}
