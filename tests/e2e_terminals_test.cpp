// Every terminal on a real one: monochrome (no colours, NO_COLOR,
// --color=never), the mouse wheel, and the values panel ("x").
#include "fixtures.h"
#include "term_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A pair whose bytes say how they compare: 'e' equal in both files, 'd' in A
// and 'D' in B where they differ, 'g' where A's byte stands against B's end.
struct marked_pair {
    temp_dir dir;
    std::string a;
    std::string b;

    marked_pair() {
        std::string bytes_a(48, 'e');
        std::string bytes_b(44, 'e');
        for (const size_t at : {size_t{5}, size_t{20}, size_t{21}}) {
            bytes_a[at] = 'd';
            bytes_b[at] = 'D';
        }
        for (size_t at = 44; at < 48; ++at) {
            bytes_a[at] = 'g';
        }
        a = dir.file("a", bytes_a);
        b = dir.file("b", bytes_b);
    }
};

// What the byte rows first_row to last_row show of the marked bytes, right
// of their labels ("  0x00 ").
struct marked_cells {
    int marked = 0;         // 'd', 'D', 'g' cells
    int marked_reverse = 0; // of them in reverse video
    int equal = 0;          // 'e' cells
    int equal_reverse = 0;  // of them in reverse video
};

marked_cells count_marked(const term_session &t, int first_row, int last_row) {
    marked_cells n;
    for (int row = first_row; row <= last_row; ++row) {
        for (int col = 7; col < t.cols(); ++col) {
            const screen_cell c = t.cell(row, col);
            if (c.text == "d" || c.text == "D" || c.text == "g") {
                ++n.marked;
                n.marked_reverse += c.reverse ? 1 : 0;
            } else if (c.text == "e") {
                ++n.equal;
                n.equal_reverse += c.reverse ? 1 : 0;
            }
        }
    }
    return n;
}

struct monochrome_case {
    const char *what;
    std::string term;
    std::vector<std::string> env;
    std::vector<std::string> options;
};

TEST(Monochrome, DifferingBytesInReverseEqualOnesPlain) {
    const std::vector<monochrome_case> cases = {
        {"vt100", "vt100", {}, {}},
        {"NO_COLOR=1", "screen-256color", {"NO_COLOR=1"}, {}},
        {"--color=never", "screen-256color", {}, {"--color=never"}},
        {"--color=auto with NO_COLOR", "screen-256color", {"NO_COLOR=yes"}, {"--color=auto"}},
    };
    for (const monochrome_case &c : cases) {
        SCOPED_TRACE(c.what);
        marked_pair pair;
        std::vector<std::string> args = c.options;
        args.push_back(pair.a);
        args.push_back(pair.b);
        term_session t(args, 24, 80, c.term, c.env);
        wait_first_screen(t);
        // The mixed view: five byte rows (17 to 21) hold all 48 bytes, 16 a row.
        marked_cells n = count_marked(t, 17, 21);
        EXPECT_EQ(n.marked, 10); // A: 3 differing and 4 against the gap; B: 3 differing
        EXPECT_EQ(n.marked_reverse, 10);
        EXPECT_EQ(n.equal, 2 * 41);
        EXPECT_EQ(n.equal_reverse, 0);
        // The map: '.' plain, '#' reverse, one '+' in reverse, nothing coloured.
        int dots = 0;
        int hashes = 0;
        int cursors = 0;
        for (int row = 2; row <= 14; ++row) {
            for (int col = 2; col <= 77; ++col) {
                const screen_cell m = t.cell(row, col);
                EXPECT_EQ(m.bg, DEFAULT_COLOUR) << row << "," << col;
                if (m.text == ".") {
                    ++dots;
                    EXPECT_FALSE(m.reverse) << row << "," << col;
                } else if (m.text == "#") {
                    ++hashes;
                    EXPECT_TRUE(m.reverse) << row << "," << col;
                } else if (m.text == "+") {
                    ++cursors;
                    EXPECT_TRUE(m.reverse) << row << "," << col;
                } else {
                    EXPECT_EQ(m.text, " ") << row << "," << col;
                }
            }
        }
        EXPECT_GT(dots, 0);
        EXPECT_GT(hashes, 0);
        EXPECT_EQ(cursors, 1);
        // The full view: the same bytes (in its first three rows), the same
        // attributes; every second byte of a row still bold.
        t.press("v");
        n = count_marked(t, 3, 5);
        EXPECT_EQ(n.marked, 10);
        EXPECT_EQ(n.marked_reverse, 10);
        EXPECT_EQ(n.equal, 2 * 41);
        EXPECT_EQ(n.equal_reverse, 0);
        EXPECT_FALSE(t.cell(3, 8).bold) << t.row_text(3);
        EXPECT_TRUE(t.cell(3, 10).bold) << t.row_text(3);
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_TRUE(terminal_restored(t));
        EXPECT_EQ(t.output().find("colors"), std::string::npos);
    }
}

TEST(Monochrome, ColoursStayWhenAskedForOrNoColorIsEmpty) {
    const std::vector<monochrome_case> cases = {
        {"--color=always with NO_COLOR=1", "screen-256color", {"NO_COLOR=1"}, {"--color=always"}},
        {"--color alone with NO_COLOR=1", "screen-256color", {"NO_COLOR=1"}, {"--color"}},
        {"NO_COLOR empty", "screen-256color", {"NO_COLOR="}, {}},
    };
    for (const monochrome_case &c : cases) {
        SCOPED_TRACE(c.what);
        marked_pair pair;
        std::vector<std::string> args = c.options;
        args.push_back(pair.a);
        args.push_back(pair.b);
        term_session t(args, 24, 80, c.term, c.env);
        wait_first_screen(t);
        const marked_cells n = count_marked(t, 17, 21);
        EXPECT_EQ(n.marked, 10);
        EXPECT_EQ(n.marked_reverse, 0);
        // A's first differing byte, offset 5: white on red, no map characters.
        EXPECT_EQ(t.text(17, 17, 2), " d");
        EXPECT_EQ(t.cell(17, 18).bg, RED);
        EXPECT_EQ(t.cell(2, 3).text, " ");
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

TEST(Monochrome, AnUnknownWhenIsRefused) {
    const run_result r = run_plain({"--color=sometimes", "a", "b"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "bivisor: --color=sometimes: WHEN is auto, always or never");
}

} // namespace

namespace {

TEST(Wheel, ThreeRowsANotchInBothViewsAndAMapRowOverTheMap) {
    temp_dir dir;
    const std::string a = dir.filled("a", 100000, 'x');
    term_session t({a}, 24, 80);
    wait_first_screen(t);
    // 100000 bytes: five label digits, 16 bytes a row.
    // Over the byte rows: three rows a notch, down then up.
    t.wheel(19, 30, false);
    ASSERT_TRUE(t.wait_until([&] { return shown_label(t) == " 0x0030"; })) << t.row_text(0);
    t.wheel(19, 30, false);
    ASSERT_TRUE(t.wait_until([&] { return shown_label(t) == " 0x0060"; })) << t.row_text(0);
    t.wheel(19, 30, true);
    ASSERT_TRUE(t.wait_until([&] { return shown_label(t) == " 0x0030"; })) << t.row_text(0);
    // Over the map: the cursor one map row down, to the start of its cell.
    t.press("g");
    t.press("0\r");
    const std::string at_top = t.row_text(17);
    t.wheel(5, 30, false);
    t.settle(300);
    EXPECT_NE(t.row_text(17), at_top);
    EXPECT_EQ(t.cell(3, 2).bg, YELLOW); // the cursor: row 3 of the screen, the map's second
    t.wheel(5, 30, true);
    t.settle(300);
    EXPECT_EQ(t.cell(2, 2).bg, YELLOW);
    EXPECT_EQ(shown_label(t), " 0x0000");
    // The full view: three rows a notch anywhere.
    t.press("v");
    t.wheel(5, 30, false);
    ASSERT_TRUE(t.wait_until([&] { return shown_label(t) == " 0x0030"; })) << t.row_text(0);
    t.wheel(10, 70, true);
    ASSERT_TRUE(t.wait_until([&] { return shown_label(t) == " 0x0000"; })) << t.row_text(0);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

} // namespace

namespace {

// A row of the panel as it should read on 80 columns: the label from column
// 2, A's value from 10, B's from 44, to column 60.
std::string panel_row(const std::string &label, const std::string &a, const std::string &b) {
    std::string row(60, ' ');
    row.replace(2, label.size(), label);
    row.replace(10, a.size(), a);
    row.replace(44, b.size(), b);
    return row;
}

TEST(ValuesPanel, BothFilesValuesFollowEveryMove) {
    temp_dir dir;
    // A's u32 at 0 is 1000, B's 1500; from 0x10 on both hold "0123...".
    std::string bytes_a(64, '0');
    std::string bytes_b(64, '0');
    bytes_a.replace(0, 4, std::string("\xe8\x03\x00\x00", 4));
    bytes_b.replace(0, 4, std::string("\xdc\x05\x00\x00", 4));
    for (size_t i = 16; i < 64; ++i) {
        bytes_a[i] = bytes_b[i] = static_cast<char>('0' + i % 10);
    }
    const std::string a = dir.file("a", bytes_a);
    const std::string b = dir.file("b", bytes_b);
    term_session t({a, b}, 24, 80);
    wait_first_screen(t);
    t.press("x");
    // The mixed view: three map rows (2 to 4), then the panel's ten rows.
    ASSERT_TRUE(t.wait_until([&] { return t.text(5, 2, 6) == "values"; })) << t.row_text(5);
    // The header: a bar from column 2 to 77, A's column from 10, B's from 44.
    EXPECT_EQ(t.text(5, 0, 16), "  values  A 0x0 ");
    EXPECT_EQ(t.text(5, 44, 6), "B 0x0 ");
    EXPECT_EQ(t.cell(5, 77).bg, WHITE);
    EXPECT_EQ(t.cell(5, 78).bg, DEFAULT_COLOUR);
    EXPECT_EQ(t.text(6, 0, 60), panel_row("u8", "232", "220"));
    EXPECT_EQ(t.text(12, 0, 60), panel_row("u32 le", "1000", "1500"));
    EXPECT_EQ(t.text(13, 0, 60), panel_row("u32 be", "3892510720", "3691315200"));
    EXPECT_EQ(t.cell(12, 10).bg, DEFAULT_COLOUR); // A's value plain
    EXPECT_EQ(t.cell(12, 44).bg, RED);            // B's, differing, in red
    EXPECT_EQ(t.text(15, 0, 5), "     ");         // the blank row above the names row
    // The full view: the lowest byte rows give way, and the panel follows a scroll.
    t.press("v");
    t.press(keys::PAGE_DOWN);
    ASSERT_TRUE(t.wait_until([&] { return t.text(6, 10, 6) == "A 0x10"; })) << t.row_text(6);
    EXPECT_EQ(t.text(7, 0, 60), panel_row("u8", "54", "54"));
    EXPECT_EQ(t.cell(7, 44).bg, DEFAULT_COLOUR); // equal: plain
    // Sixteen rows of the panel (6 to 21): the header and fifteen types, to f32 le.
    EXPECT_EQ(t.text(20, 0, 10), "  s64 be  ");
    EXPECT_EQ(t.text(21, 0, 10), "  f32 le  ");
    EXPECT_EQ(t.text(22, 0, 10), "          ");
    // "x" again hides it.
    t.press("x");
    ASSERT_TRUE(t.wait_until([&] { return t.text(6, 2, 6) != "values"; })) << t.row_text(6);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

} // namespace
