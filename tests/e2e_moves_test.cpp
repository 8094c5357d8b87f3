// Moved and copied blocks as the listing names them: the fifth and sixth
// fields of `--list --align`, on pairs made here with their offsets known.
#include "fixtures.h"
#include "term_session.h"

#include <gtest/gtest.h>

TEST(ListMoves, MovedAndCopiedBlocksGetAFifthAndSixthField) {
    temp_dir dir;
    const std::string p = random_bytes(300000, 1);
    const std::string m = random_bytes(50000, 2);
    const std::string q = random_bytes(400000, 3);
    const std::string plain = random_bytes(100, 4);
    // m moved from after p to after q; 3 bytes inserted plainly; 100 bytes
    // inserted plainly and then a copy of p's bytes 1000 to 4000.
    const std::string a = dir.file("a", p + m + q);
    const std::string b = dir.file("b", p + q.substr(0, 100000) + "xyz" + q.substr(100000) + m +
                                            plain + p.substr(1000, 3000));
    const run_result r = run_plain({"--list", "--align", a, b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0x493e0 50000 0x493e0 0 moved-to 0xaae63\n"
                     "0x6ddd0 0 0x61a80 3\n"
                     "0xb71b0 0 0xaae63 50000 moved-from 0x493e0\n"
                     "0xb71b0 0 0xb71b3 100\n"
                     "0xb71b0 0 0xb7217 3000 copy-of 0x3e8\n");
    EXPECT_EQ(r.err, "");
    // Nothing is named where the inserted bytes are new.
    const std::string c = dir.file("c", p + plain + m);
    const run_result n = run_plain({"--list", "--align", dir.file("d", p + m), c});
    EXPECT_EQ(n.out, "0x493e0 0 0x493e0 100\n");
}

namespace {

// A pair with one block moved, a byte changed near its old place and a copy:
// A = S M T, B = S T' M C, with S 20000 bytes, M 1030, T 30000 (T' is T
// with its byte 16 changed) and C a copy of S's bytes 1000 to 2000. The
// aligned view lays out S, A's M against a gap, T, B's M and C against
// gaps: 53060 positions.
struct moved_pair {
    temp_dir dir;
    std::string a;
    std::string b;
    moved_pair() {
        const std::string s = random_bytes(20000, 11);
        const std::string m = random_bytes(1030, 12);
        std::string t = random_bytes(30000, 13);
        a = dir.file("a", s + m + t);
        t[16] = static_cast<char>(t[16] ^ 0xff);
        b = dir.file("b", s + t + m + s.substr(1000, 1000));
    }
};

// What the aligned listing of that pair says, one line a region.
const char *const MOVED_PAIR_LIST = "0x4e20 1030 0x4e20 0 moved-to 0xc350\n"
                                    "0x5236 1 0x4e30 1\n"
                                    "0xc756 0 0xc350 1030 moved-from 0x4e20\n"
                                    "0xc756 0 0xc756 1000 copy-of 0x3e8\n";

// The map of that pair at 80 x 24: 76 x 13 cells over 53060 positions, the
// first 696 cells of 54 positions, the rest of 53. Each cell as monochrome
// shows it: 'm' where it holds named positions (A's moved bytes at 20000 to
// 21029, B's moved and copied ones from 51030 to the end) and no other
// difference, '#' where it holds the changed byte (position 21046), '.'
// where all is equal.
std::vector<std::string> moved_pair_map() {
    constexpr int WIDTH = 76;
    constexpr int HEIGHT = 13;
    constexpr uint64_t LONG_CELLS = 696;
    std::vector<std::string> rows(HEIGHT, std::string(WIDTH, '.'));
    uint64_t start = 0;
    for (int k = 0; k < WIDTH * HEIGHT; ++k) {
        const uint64_t end = start + (static_cast<uint64_t>(k) < LONG_CELLS ? 54 : 53);
        const auto overlaps = [&](uint64_t lo, uint64_t hi) { return start < hi && lo < end; };
        char &c = rows[static_cast<size_t>(k / WIDTH)][static_cast<size_t>(k % WIDTH)];
        if (overlaps(21046, 21047)) {
            c = '#';
        } else if (overlaps(20000, 21030) || overlaps(51030, 53060)) {
            c = 'm';
        }
        start = end;
    }
    return rows;
}

// The byte rows at 80 x 24 in the aligned view: the first at row 17, A's
// first byte at columns 9 and 10, B's at 47 and 48.
constexpr int FIRST_ROW = 17;
constexpr int A_BYTE = 10;
constexpr int B_BYTE = 48;

} // namespace

TEST(ViewerMoves, NAndPStopAtEachNamedBlockAsTheListingListsIt) {
    moved_pair pair;
    EXPECT_EQ(run_plain({"--list", "--align", pair.a, pair.b}).out, MOVED_PAIR_LIST);
    term_session t({"--align", pair.a, pair.b}, 24, 80);
    wait_first_screen(t);
    ASSERT_TRUE(t.wait_until([&] { return t.cell(7, 10).bg == MAGENTA; }));
    const std::vector<std::string> texts = {
        "Region 1 of 4: moved to B 0xc350, 1030 bytes | A 0x4e20 1030, B 0x4e20 0",
        "Region 2 of 4: A 0x5236 1, B 0x4e30 1",
        "Region 3 of 4: moved from A 0x4e20, 1030 bytes | A 0xc756 0, B 0xc350 1030",
        "Region 4 of 4: copy of A 0x3e8, 1000 bytes | A 0xc756 0, B 0xc756 1000",
    };
    for (const std::string &text : texts) {
        t.press("n");
        EXPECT_EQ(bottom_text(t), text);
    }
    const size_t beeps = beep_count(t);
    t.press("n");
    EXPECT_EQ(bottom_text(t), "No next region (4 in all)");
    EXPECT_EQ(beep_count(t), beeps + 1);
    t.press("p");
    EXPECT_EQ(bottom_text(t), texts[2]);
    t.press("p");
    EXPECT_EQ(bottom_text(t), texts[1]);
    // The help counts the regions the same way.
    t.press("h");
    bool counted = false;
    for (int row = 0; row < 24; ++row) {
        counted = counted || t.row_text(row).find("A 51030 bytes, B 52030 bytes; 4 regions.") !=
                                 std::string::npos;
    }
    EXPECT_TRUE(counted);
    t.press("q");
    // On a narrower bar the part's own offsets go first, never a count.
    t.resize(24, 60);
    t.settle();
    t.press("n");
    EXPECT_EQ(bottom_text(t), "Region 3 of 4: moved from A 0x4e20, 1030 bytes");
    t.resize(24, 40);
    t.settle();
    t.press("n");
    EXPECT_EQ(bottom_text(t), "4 of 4: copy of A 0x3e8, 1000 bytes");
}

TEST(ViewerMoves, MovedAndCopiedBytesAreMagentaOnTheMapAndInTheRows) {
    moved_pair pair;
    term_session t({"--align", pair.a, pair.b}, 24, 80);
    wait_first_screen(t);
    const std::vector<std::string> map = moved_pair_map();
    // In colour: each map cell's background as the reference says, the
    // cursor cell (the first) yellow.
    ASSERT_TRUE(t.wait_until([&] { return t.cell(7, 10).bg == MAGENTA; }));
    for (int r = 0; r < 13; ++r) {
        for (int c = 0; c < 76; ++c) {
            const char want = map[static_cast<size_t>(r)][static_cast<size_t>(c)];
            const int bg = r == 0 && c == 0 ? YELLOW
                           : want == 'm'    ? MAGENTA
                           : want == '#'    ? RED
                                            : BLUE;
            EXPECT_EQ(t.cell(2 + r, 2 + c).bg, bg) << "map cell " << r * 76 + c;
        }
    }
    // Both ends of the move: A's bytes against a gap, then B's; the gap
    // stays cyan, the bytes' text white.
    t.press("n");
    EXPECT_EQ(t.cell(FIRST_ROW, A_BYTE).bg, MAGENTA);
    EXPECT_EQ(t.cell(FIRST_ROW, A_BYTE).fg, WHITE);
    EXPECT_EQ(t.cell(FIRST_ROW, B_BYTE).bg, CYAN);
    t.press("n");
    EXPECT_EQ(t.cell(FIRST_ROW, A_BYTE).bg, RED); // the changed byte
    EXPECT_EQ(t.cell(FIRST_ROW, A_BYTE + 2).bg, BLUE);
    t.press("n");
    EXPECT_EQ(t.cell(FIRST_ROW, A_BYTE).bg, CYAN);
    EXPECT_EQ(t.cell(FIRST_ROW + 4, B_BYTE + 28).bg, MAGENTA);
    // The copy, in hex and text: both columns of each byte.
    t.press("n");
    t.press("t");
    EXPECT_EQ(t.cell(FIRST_ROW, A_BYTE).bg, CYAN);
    std::string looks;
    for (int c = 0; c < 80; ++c) {
        const int bg = t.cell(FIRST_ROW, c).bg;
        looks += bg == MAGENTA ? 'm' : bg == CYAN ? 'n' : bg == WHITE ? 'f' : '.';
    }
    // Nine bytes a side: A's hex and text against gaps (cyan), B's label,
    // then its hex and text magenta ('.' blank, 'f' the label).
    EXPECT_EQ(looks,
              ".........nnnnnnnnnnnnnnnnnn.nnnnnnnnn.fffffffmmmmmmmmmmmmmmmmmm.mmmmmmmmm.......")
        << t.row_text(FIRST_ROW);
}

TEST(ViewerMoves, MonochromeMarksMovedCells) {
    moved_pair pair;
    term_session t({"--align", pair.a, pair.b}, 24, 80, "screen-256color", {"NO_COLOR=1"});
    wait_first_screen(t);
    std::vector<std::string> want = moved_pair_map();
    want[0][0] = '+';
    ASSERT_TRUE(t.wait_until([&] { return t.text(7, 10, 1) == "m"; }));
    for (int r = 0; r < 13; ++r) {
        EXPECT_EQ(t.text(2 + r, 2, 76), want[static_cast<size_t>(r)]) << "map row " << r;
    }
    EXPECT_TRUE(t.cell(7, 10).reverse);
    // The help says what the mark is.
    t.press("h");
    bool told = false;
    for (int row = 0; row < 24; ++row) {
        told = told || t.row_text(row).find("# differ, m moved") != std::string::npos;
    }
    EXPECT_TRUE(told);
}

TEST(ViewerMoves, OGoesToTheOtherEndAndBack) {
    moved_pair pair;
    term_session t({"--align", pair.a, pair.b}, 24, 80);
    wait_first_screen(t);
    const auto label = [&] { return shown_label(t, 18); };
    // Nothing moved at the top.
    size_t beeps = beep_count(t);
    t.press("o");
    EXPECT_EQ(bottom_text(t), "No moved block here");
    EXPECT_EQ(beep_count(t), ++beeps);
    EXPECT_EQ(label(), "B 0x0000  A 0x0000");
    // From B's moved bytes to where they stood in A, and back.
    t.press("nnn");
    EXPECT_EQ(label(), "B 0xc350  A 0xc756");
    t.press("o");
    EXPECT_EQ(label(), "B 0x4e20  A 0x4e20");
    EXPECT_EQ(t.cell(FIRST_ROW, A_BYTE).bg, MAGENTA);
    // A row further on, the byte that corresponds to the top one.
    t.press(keys::PAGE_DOWN);
    EXPECT_EQ(label(), "B 0x4e20  A 0x4e2f");
    t.press("o");
    EXPECT_EQ(label(), "B 0xc35f  A 0xc756");
    t.press("o");
    EXPECT_EQ(label(), "B 0x4e20  A 0x4e2f");
    // From a copy to its source, which is still paired: no way back.
    t.press("nnn");
    EXPECT_EQ(label(), "B 0xc756  A 0xc756");
    t.press("o");
    EXPECT_EQ(label(), "B 0x03e8  A 0x03e8");
    t.press("o");
    EXPECT_EQ(bottom_text(t), "No moved block here");
    EXPECT_EQ(label(), "B 0x03e8  A 0x03e8");
    EXPECT_EQ(beep_count(t), ++beeps);
    // The view of fixed offsets names no blocks.
    t.press("a");
    t.press("o");
    EXPECT_EQ(bottom_text(t), "No moved block here");
    EXPECT_EQ(beep_count(t), ++beeps);
}

TEST(ViewerMoves, APlainPartBetweenNamedOnesIsARegionOfItsOwn) {
    // The pair of the listing's test above: B's inserted bytes after q are
    // m (moved), 100 new bytes, then a copy; five lines, five regions.
    temp_dir dir;
    const std::string p = random_bytes(300000, 1);
    const std::string m = random_bytes(50000, 2);
    const std::string q = random_bytes(400000, 3);
    const std::string plain = random_bytes(100, 4);
    const std::string a = dir.file("a", p + m + q);
    const std::string b = dir.file("b", p + q.substr(0, 100000) + "xyz" + q.substr(100000) + m +
                                            plain + p.substr(1000, 3000));
    term_session t({"--align", a, b}, 24, 80);
    wait_first_screen(t);
    ASSERT_TRUE(t.wait_until([&] {
        for (int r = 2; r < 15; ++r) {
            for (int c = 2; c < 78; ++c) {
                if (t.cell(r, c).bg == MAGENTA) {
                    return true;
                }
            }
        }
        return false;
    }));
    const std::vector<std::string> texts = {
        "Region 1 of 5: moved to B 0xaae63, 50000 bytes | A 0x493e0 50000, B 0x493e0 0",
        "Region 2 of 5: A 0x6ddd0 0, B 0x61a80 3",
        // The part's own offsets do not fit this one's bar.
        "Region 3 of 5: moved from A 0x493e0, 50000 bytes",
        "Region 4 of 5: A 0xb71b0 0, B 0xb71b3 100",
        "Region 5 of 5: copy of A 0x3e8, 3000 bytes | A 0xb71b0 0, B 0xb7217 3000",
    };
    for (const std::string &text : texts) {
        t.press("n");
        EXPECT_EQ(bottom_text(t), text);
    }
    for (size_t i = texts.size() - 1; i-- > 0;) {
        t.press("p");
        EXPECT_EQ(bottom_text(t), texts[i]);
    }
}
