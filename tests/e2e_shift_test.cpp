// Shifting one file against the other on a real screen, by hand or typed,
// and the aligned view of the whole pair.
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

// The aligned view on 80 x 25 with files under 64 KiB: four digits, 15
// bytes a row; A's label at column 2 and its bytes from 9, B's label at 40
// and its bytes from 47; the strip on rows 18 to 22.
constexpr int B_LABEL = 40;
constexpr int B_BYTES = 47;

TEST(Aligned, AHeaderInsertedInFront) {
    temp_dir dir;
    const std::string a = random_bytes(30000, 1);
    const std::string b = "HEADER" + std::string(506, '#') + a; // 512 bytes put in front
    term_session t({dir.file("a.bin", a), dir.file("b.bin", b)}, 25, 80);
    wait_first_screen(t);
    EXPECT_GT(cells_in(t, RED), 1000);
    press_align(t);
    EXPECT_EQ(t.text(17, B_BYTES, 16), " b.bin aligned  ");
    // A's offset 0 stays in view, beside B's 0x200; the top bar shows both,
    // A's where the fixed view shows its offset.
    EXPECT_EQ(shown_label(t, 19), " B 0x0200  A 0x0000");
    EXPECT_EQ(t.text(18, 2, 7), "0x0000 ");
    EXPECT_EQ(t.text(18, B_LABEL, 7), "0x0200 ");
    EXPECT_EQ(t.text(18, 9, 30), t.text(18, B_BYTES, 30));
    EXPECT_EQ(t.cell(18, 9).bg, BLUE);
    EXPECT_EQ(t.cell(18, B_BYTES).bg, BLUE);
    // 512 of 30512 positions are B's alone: the map's first 18 cells of 29
    // positions, the last of them under the cursor.
    EXPECT_EQ(cells_in(t, RED), 17);
    EXPECT_EQ(cells_in(t, BLUE), 1064 - 18);
    t.press("i");
    EXPECT_EQ(bottom_text(t),
              "1 piece: 0 changed, 512 inserted, 0 removed, 0 moved | A 30000 B 30512");
    // The inserted bytes stand against a gap on A's side: no A label there.
    t.press("p");
    EXPECT_EQ(shown_label(t, 19), " B 0x0000  A 0x0000");
    EXPECT_EQ(t.text(18, 2, 7), "       ");
    EXPECT_EQ(t.text(18, B_LABEL, 22), "0x0000  H E A D E R # ");
    EXPECT_EQ(t.cell(18, 9).bg, CYAN);
    EXPECT_EQ(t.cell(18, B_BYTES).bg, RED);
    // A row with both: each side's label gives its own first byte.
    t.press("g");
    t.press("5\r");
    EXPECT_EQ(shown_label(t, 19), " B 0x0205  A 0x0005");
    EXPECT_EQ(t.text(18, 2, 7), "0x0005 ");
    EXPECT_EQ(t.text(18, B_LABEL, 7), "0x0205 ");
    // Find looks in both files' own bytes.
    t.press("?HEADER\r");
    EXPECT_EQ(t.text(18, B_LABEL, 8), "0x0000  ");
    // Through the insertion B's offset moves while A's stands still.
    t.press("/#\r");
    EXPECT_EQ(shown_label(t, 19), " B 0x0006  A 0x0000");
    t.press("/\r");
    EXPECT_EQ(shown_label(t, 19), " B 0x0007  A 0x0000");
    // "a" again: the fixed offsets, A's offset kept.
    t.press("g");
    t.press("0x100\r");
    t.press("a");
    EXPECT_EQ(t.text(17, 44, 10), " b.bin    ");
    EXPECT_EQ(shown_label(t), " 0x0100");
    // The alignment is kept: "a" shows it again at once, and a shift key leaves it.
    t.press("a");
    EXPECT_EQ(t.text(17, B_BYTES, 16), " b.bin aligned  ");
    t.press("]");
    EXPECT_EQ(t.text(17, 44, 10), " b.bin +0x");
    EXPECT_EQ(shown_label(t), " 0x0100");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Aligned, GoToKeepsToTheGridAsTheFixedViewDoes) {
    temp_dir dir;
    const std::string a = random_bytes(30000, 1);
    const std::string b = std::string(512, '#') + a;
    term_session t({dir.file("a.bin", a), dir.file("b.bin", b)}, 25, 80);
    wait_first_screen(t);
    // 15 bytes a row, 8 on the grid; positions run 512 ahead of A's offsets.
    press_align(t);
    t.press("w");
    t.press("g0x1003\r");
    EXPECT_EQ(shown_label(t, 19), " B 0x1200  A 0x1000");
    t.press("g+1\r");
    EXPECT_EQ(shown_label(t, 19), " B 0x1208  A 0x1008");
    t.press("g-1\r");
    EXPECT_EQ(shown_label(t, 19), " B 0x1200  A 0x1000");
    // Past A's end: the last row, said.
    t.press("g30000\r");
    EXPECT_EQ(bottom_text(t), "Past the end: at the last row");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Aligned, NAndPCountRegionsByTheOneRuleInBothViews) {
    temp_dir dir;
    // One byte changed 10 bytes before A's end, B 10 bytes longer: the
    // change and B's tail are one region in both views.
    const std::string a = random_bytes(20000, 7);
    std::string b = a + "0123456789";
    b[19990] = static_cast<char>(b[19990] ^ 0x55);
    term_session t({dir.file("a.bin", a), dir.file("b.bin", b)}, 25, 80);
    wait_first_screen(t);
    t.press("n");
    EXPECT_EQ(bottom_text(t), "Region 1 of 1: 0x4e16, 20 bytes");
    press_align(t);
    EXPECT_EQ(t.text(17, B_BYTES, 16), " b.bin aligned  ");
    t.press("\033[1~"); // Home
    t.press("n");
    EXPECT_EQ(bottom_text(t), "Region 1 of 1: A 0x4e16 10, B 0x4e16 20");
    EXPECT_EQ(t.text(18, 2, 7), "0x4e16 ");
    t.press("n");
    EXPECT_EQ(bottom_text(t), "No next region (1 in all)");
    t.press("p");
    EXPECT_EQ(bottom_text(t), "No previous region (1 in all)");
    // A resize keeps the index: the count is the aligned view's own.
    t.resize(30, 90);
    t.press("h");
    bool counted = false;
    for (int row = 0; row < 30; ++row) {
        counted = counted || t.row_text(row).find("B 20010 bytes; 1 region.") != std::string::npos;
    }
    EXPECT_TRUE(counted);
    t.press("x"); // closes the help
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    // Identical files aligned: no region at all.
    term_session same({dir.file("c.bin", a), dir.file("d.bin", a)}, 25, 80);
    wait_first_screen(same);
    press_align(same);
    same.press("n");
    EXPECT_EQ(bottom_text(same), "No differences");
    same.send("q");
    EXPECT_EQ(same.wait_exit(), 0);
}

TEST(Aligned, TarLikeMembersGrown) {
    temp_dir dir;
    // Members of 512-byte blocks: a header, the data, zero padding.
    const auto archive = [](std::initializer_list<size_t> sizes) {
        std::string s;
        unsigned seed = 30;
        for (size_t size : sizes) {
            std::string header(512, '\0');
            header.replace(0, 11, "member size");
            header.replace(12, 5, std::to_string(10000 + size));
            std::string m = header + random_bytes(6000, seed++).substr(0, size);
            m.resize((m.size() + 511) / 512 * 512, '\0');
            s += m;
        }
        return s;
    };
    const std::string a = archive({3000, 3000, 3000, 3000, 3000});
    const std::string b = archive({3000, 4000, 3000, 5000, 3000});
    term_session t({dir.file("a.tar", a), dir.file("b.tar", b)}, 25, 80);
    wait_first_screen(t);
    press_align(t);
    t.press("i");
    EXPECT_EQ(bottom_text(t).substr(0, 59),
              "3 pieces: 2 changed, 3072 inserted, 0 removed, 0 moved | A ");
    // n steps over each member's changes: its size, then its grown data.
    const std::string steps[][2] = {
        {" 0x0e0d", "0x0e0d  4"}, // the second member's size field
        {" 0x1bb8", "0x1bb8 "},   // the end of its data: 1024 bytes inserted
        {" 0x2a0d", "0x2e0d  5"}, // the fourth member's size
        {" 0x37b8", "0x3bb8 "},   // the end of its data: 2048 bytes inserted
    };
    for (const auto &step : steps) {
        t.press("n");
        EXPECT_EQ(shown_label(t), step[0]);
        EXPECT_EQ(t.text(18, B_LABEL, static_cast<int>(step[1].size())), step[1]);
    }
    t.press("n");
    EXPECT_EQ(shown_label(t), " 0x37b8"); // no more: a beep, and nothing moves
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Aligned, ReplacedBytesHaveNoGap) {
    temp_dir dir;
    const std::string a = random_bytes(40000, 3);
    std::string b = a;
    b.replace(100, 2000, random_bytes(2000, 4));
    b[20000] = 'x';
    b.replace(39990, 10, random_bytes(10, 5));
    term_session t({dir.file("a.bin", a), dir.file("b.bin", b)}, 25, 80);
    wait_first_screen(t);
    press_align(t);
    t.press("i");
    EXPECT_EQ(bottom_text(t).substr(0, 56),
              "1 piece: 1996 changed, 0 inserted, 0 removed, 0 moved | ");
    // Every region pairs A's bytes with B's at the same offsets: no gap.
    for (const char *label : {" 0x0064", " 0x4e20", " 0x9c36"}) {
        t.press("n");
        EXPECT_EQ(shown_label(t), label);
        EXPECT_EQ(t.text(18, 2, 7), t.text(18, B_LABEL, 7));
        EXPECT_EQ(t.cell(18, 9).bg, RED);
        EXPECT_EQ(t.cell(18, B_BYTES).bg, RED);
    }
    t.press("v"); // the whole of the first region, on rows 3 to 22
    t.press("g");
    t.press("0x64\r");
    for (int row = 3; row <= 22; ++row) {
        EXPECT_EQ(t.text(row, 2, 7), t.text(row, B_LABEL, 7)) << row;
        for (int col = 9; col < 79; ++col) {
            ASSERT_NE(t.cell(row, col).bg, CYAN) << row << " " << col;
        }
    }
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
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

TEST(Shift, TypedWithS) {
    temp_dir dir;
    const std::string a = "0123456789abcdefghijklmnopqrstuvwxyz";
    term_session t({dir.file("a.bin", a), dir.file("b.bin", a)}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    struct typed_shift {
        std::string typed;
        std::string names;  // side B's name field
        std::string b_row;  // the first row's first four bytes of side B
        std::string bottom; // what the bottom bar says
    };
    const typed_shift steps[] = {
        {"+0x11", " b.bin +0x11  ", " h i j k", ""},
        {"-2", " b.bin -0x2   ", "     0 1", ""},
        {"0x1e", " b.bin +0x1e  ", " u v w x", ""},
        {"50%", " b.bin +0x1e  ", " u v w x", "Not a shift: 50%"},
        {"+", " b.bin +0x1e  ", " u v w x", "Not a shift: +"},
        {"0", " b.bin    ", " 0 1 2 3", ""},
    };
    for (const typed_shift &s : steps) {
        t.press("s");
        EXPECT_EQ(bottom_text(t), "Shift B by:");
        t.press(s.typed + "\r");
        EXPECT_EQ(t.text(2, 42, static_cast<int>(s.names.size())), s.names) << s.typed;
        EXPECT_EQ(t.text(3, 42, 8), s.b_row) << s.typed;
        if (!s.bottom.empty()) {
            EXPECT_EQ(bottom_text(t), s.bottom) << s.typed;
        }
    }
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Aligned, EscapeCancelsTheAlignment) {
    temp_dir dir;
    // 512 MiB each: the alignment takes long enough for a key to come first.
    const std::string a = dir.sparse("a.bin", uint64_t{1} << 29, {{5000, 'x'}});
    const std::string b = dir.sparse("b.bin", uint64_t{1} << 29);
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    t.send("a");
    t.press(keys::ESCAPE, 300);
    // Eight digits: side B from column 46, with no shift and not aligned.
    EXPECT_EQ(t.text(17, 46, 10), " b.bin    ");
    EXPECT_EQ(bottom_text(t), "Cancelled");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Aligned, AnEmptyFirstFile) {
    temp_dir dir;
    term_session t({dir.file("a.bin", ""), dir.file("b.bin", "hello")}, 25, 80);
    wait_first_screen(t);
    t.press("va");
    // One digit, 16 bytes a row: A's bytes from column 6, B's label at 39
    // and its bytes from 43; A has no byte, so no label.
    EXPECT_EQ(t.text(2, 43, 16), " b.bin aligned  ");
    EXPECT_EQ(t.text(3, 2, 4), "    ");
    EXPECT_EQ(t.text(3, 39, 14), "0x0  h e l l o");
    EXPECT_EQ(t.cell(3, 6).bg, CYAN);
    EXPECT_EQ(t.cell(3, 43).bg, RED);
    t.press("i");
    EXPECT_EQ(bottom_text(t),
              "Aligned in 0 pieces: 0 changed, 5 inserted, 0 removed, 0 moved | A 0 B 5 bytes");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Shift, ITellsTheShift) {
    temp_dir dir;
    const std::string a = random_bytes(30000, 1);
    const std::string inserted = std::string(512, '#') + a;
    const std::string missing = a.substr(0, 8000) + a.substr(8100); // 100 bytes of A missing
    {
        term_session t({dir.file("a.bin", a), dir.file("b.bin", inserted)}, 25, 80);
        wait_first_screen(t);
        t.press("s");
        t.press("+0x200\r");
        t.press("i");
        EXPECT_EQ(bottom_text(t), "Identical with B shifted +0x200 | A 30000 B 30512 bytes");
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
    {
        term_session t({dir.file("a.bin", a), dir.file("c.bin", missing)}, 25, 80);
        wait_first_screen(t);
        t.press("s");
        t.press("-0x64\r");
        t.press("i");
        // B's first 100 positions are empty, then B's bytes stand 100
        // places off until the change: all one region, since the gap and
        // the differing bytes meet. The whole verdict would not fit the bar:
        // it says the same in fewer words, both sizes kept.
        EXPECT_EQ(bottom_text(t),
                  "Differ at 0x0, B -0x64: 1 region, 8067 bytes | A 30000 B 29900 bytes");
        // Before 0x64, B's bytes stand 100 places on: before B's start it has none.
        t.press("\033[1~v");
        EXPECT_EQ(t.cell(3, 44).bg, CYAN);
        EXPECT_EQ(t.text(3, 44, 4), "    ");
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}
