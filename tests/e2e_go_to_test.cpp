// Going anywhere on a real screen: "g" and its prompt, Home, End, Space, "b",
// and the help screen.
#include "fixtures.h"
#include "term_session.h"
#include "viewer.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const std::string MIXED_ASCII = "Quit: q | Hex Mode: m | Full View: v | Page & Arrow Keys to Move";

} // namespace

TEST(GoTo, HexDecimalRelativeAndPercentOffsets) {
    temp_dir dir;
    const std::string a = dir.file("a", counting(3000));
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    t.press("g");
    EXPECT_EQ(bottom_text(t), "Go to offset:");
    // The terminal's cursor shows at the end of the text typed.
    EXPECT_TRUE(t.cursor_visible());
    t.press("0x1F4");
    EXPECT_EQ(bottom_text(t), "Go to offset: 0x1F4");
    EXPECT_EQ(t.cursor(), std::make_pair(24, 21));
    t.press("\r");
    EXPECT_FALSE(t.cursor_visible());
    EXPECT_EQ(bottom_text(t), MIXED_ASCII);
    EXPECT_EQ(shown_label(t), " 0x01f4");
    // The strip starts there (three digits, 16 bytes a row); 500 % 251 = 249.
    EXPECT_EQ(t.text(18, 2, 6), "0x1f4 ");
    EXPECT_EQ(t.text(18, 8, 4), " . .");
    // 3000 bytes in 1064 cells of 3 and 2: offset 500 is in cell 166.
    EXPECT_EQ(t.cell(2 + 166 / 76, 2 + 166 % 76).bg, YELLOW);
    struct go_case {
        std::string typed;
        std::string label;
    };
    const go_case cases[] = {
        {"1000", " 0x03e8"}, {"+16", " 0x03f8"},    {"-0x20", " 0x03d8"}, {"50%", " 0x05dc"},
        {"100%", " 0x0bb7"}, {"-99999", " 0x0000"}, {"99999", " 0x0bb7"},
    };
    for (const go_case &c : cases) {
        t.press("g" + c.typed + "\r");
        EXPECT_EQ(shown_label(t), c.label) << c.typed;
    }
    // Past the end the move is kept and said; 100% is the last byte, not past it.
    t.press("g0xbb8\r");
    EXPECT_EQ(bottom_text(t), "Past the end: at the last row");
    EXPECT_EQ(shown_label(t), " 0x0bb7");
    t.press("g0\rg+3000\r");
    EXPECT_EQ(bottom_text(t), "Past the end: at the last row");
    EXPECT_EQ(shown_label(t), " 0x0bb7");
    t.press("g0\rg100%\r");
    EXPECT_EQ(bottom_text(t), MIXED_ASCII);
    t.press("g0xbb7\r");
    EXPECT_EQ(bottom_text(t), MIXED_ASCII);
    // The full view too, with mode and view kept.
    t.press("vmg0x10\r");
    EXPECT_EQ(shown_label(t), " 0x0010");
    EXPECT_EQ(t.text(3, 2, 6), "0x010 ");
    EXPECT_EQ(t.text(3, 8, 2), "10");
    EXPECT_EQ(bottom_text(t), "Quit: q | ASCII Mode: m | Mixed View: v | Arrow Keys to Move");
}

TEST(GoTo, OnTheGridARelativeMoveNeverGoesTheOtherWay) {
    temp_dir dir;
    // Three digits: 16 bytes a row, and 16 on the grid too.
    term_session t({dir.file("a", counting(3000))}, 25, 80);
    wait_first_screen(t);
    t.press("g0x3a7\rw");
    EXPECT_EQ(shown_label(t), " 0x03a7"); // "w" alone does not move
    const std::pair<const char *, const char *> moves[] = {
        {"+1", " 0x03b0"},    // rounding down would come back: the next row
        {"+0x10", " 0x03c0"}, // on the grid: as far as asked
        {"+0x1f", " 0x03d0"}, // rounded down, still forward
        {"-1", " 0x03c0"},    {"0x3a7", " 0x03a0"}, {"-0", " 0x03a0"},
        {"+0", " 0x03a0"},    {"+3000", " 0x0bb0"},
    };
    for (const auto &[typed, label] : moves) {
        t.press(std::string("g") + typed + "\r");
        EXPECT_EQ(shown_label(t), label) << typed;
    }
    // From the last row there is no next one: a relative move forward stays.
    t.press("w");
    t.press("g0xbb5\rw");
    t.press("g+1\r");
    EXPECT_EQ(shown_label(t), " 0x0bb5");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(GoTo, BadOffsetsEscapeAndResizeKeepThePrompt) {
    temp_dir dir;
    const std::string a = dir.file("a", counting(3000));
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    t.press("g0x40\r");
    for (const std::string typed : {"0x", "+", "-0x", "%", "99999999999999999999"}) {
        t.press("g" + typed + "\r");
        EXPECT_EQ(bottom_text(t), "Not an offset: " + typed);
        EXPECT_EQ(shown_label(t), " 0x0040");
        t.press("X"); // the next key clears the message
        EXPECT_EQ(bottom_text(t), MIXED_ASCII);
    }
    // A key that cannot be text is refused with a beep; anything else is
    // kept for Enter to judge.
    const size_t beeps = beep_count(t);
    t.press("g1\t");
    EXPECT_EQ(bottom_text(t), "Go to offset: 1");
    EXPECT_EQ(beep_count(t), beeps + 1);
    // A resize rebuilds the map and keeps the prompt and its text.
    t.resize(30, 100);
    t.settle(300);
    EXPECT_EQ(bottom_text(t), "Go to offset: 1");
    t.press("\177"
            "2");
    EXPECT_EQ(bottom_text(t), "Go to offset: 2");
    // Escape leaves the prompt with nothing changed; the viewer goes on.
    t.press(keys::ESCAPE);
    EXPECT_EQ(bottom_text(t), MIXED_ASCII);
    EXPECT_EQ(t.text(0, 100 - 9, 7), " 0x0040");
    EXPECT_TRUE(t.running());
    // Keys that would quit are text for the prompt, or refused.
    t.press("gq");
    EXPECT_TRUE(t.running());
    t.send(std::string(keys::ESCAPE) + "q");
    EXPECT_EQ(t.wait_exit(), 0);

    // On a narrow screen a long text keeps its end in sight, with the cursor after it.
    term_session n({a}, 16, 30);
    wait_first_screen(n);
    n.press("/abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(n.row_text(15), "  Find: <ghijklmnopqrstuvwxyz ");
    EXPECT_EQ(n.cursor(), std::make_pair(15, 29));
}

TEST(GoTo, HomeEndAndScreensAtBothEnds) {
    temp_dir dir;
    // 1000 bytes: 16 bytes a row; Page Down from 0 comes to rest at 992.
    const std::string a = dir.file("a", counting(1000));
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    const std::string home = std::string("\033[1~");
    const std::string end = std::string("\033[4~");
    struct step {
        std::string key;
        std::string label;
    };
    // End shows the last full screen: the row of the last byte (992) at the
    // bottom of five rows in the mixed view, of twenty in the full view;
    // Page Down still goes on to where it comes to rest.
    const step steps[] = {
        {end, " 0x03a0"}, {std::string(keys::PAGE_DOWN), " 0x03b0"},
        {" ", " 0x03e0"}, {"b", " 0x0390"},
        {"b", " 0x0340"}, {home, " 0x0000"},
        {"b", " 0x0000"}, {std::string(keys::PAGE_UP), " 0x0000"},
        {" ", " 0x0050"}, {"v", " 0x0050"},
        {" ", " 0x0190"}, {" ", " 0x02d0"},
        {" ", " 0x03e0"}, {"b", " 0x02a0"},
        {end, " 0x02b0"}, {home, " 0x0000"},
    };
    for (const step &s : steps) {
        t.press(s.key);
        EXPECT_EQ(shown_label(t), s.label) << "after " << s.key;
    }
    // At End of the full view the last byte is on the last byte row.
    t.press(end);
    EXPECT_EQ(t.text(22, 2, 6), "0x3e0 ");
    EXPECT_EQ(t.text(22, 8, 16), " . . . . . . . .");
    EXPECT_EQ(t.cell(22, 24).bg, CYAN);
    // An empty file: End stays at 0.
    term_session e({dir.file("empty", "")}, 25, 80);
    wait_first_screen(e);
    e.press(end);
    EXPECT_EQ(shown_label(e), " 0x0000");
}

TEST(GoTo, EndAndScreensPastFourGibibytes) {
    temp_dir dir;
    const uint64_t size = (uint64_t{9} << 29) + 100; // 4.5 GiB and a bit
    const std::string path = dir.sparse("big", size);
    term_session t({path}, 25, 80);
    wait_first_screen(t, 120000);
    // Nine hex digits: 15 bytes a row; End shows the last 20 rows.
    const uint64_t last = (size - 1) / 15 * 15 - 19 * 15;
    t.press("v\033[4~");
    EXPECT_EQ(t.text(0, 80 - 2 - 12, 12), offset_label(last));
    t.press("b");
    EXPECT_EQ(t.text(0, 80 - 2 - 12, 12), offset_label(last - 20 * 15));
    t.press(" ");
    EXPECT_EQ(t.text(0, 80 - 2 - 12, 12), offset_label(last));
    t.press("g0x112345678\r");
    EXPECT_EQ(t.text(0, 80 - 2 - 12, 12), offset_label(0x112345678));
    t.press("\033[1~");
    EXPECT_EQ(t.text(0, 80 - 2 - 7, 7), " 0x0000");
}

TEST(GoTo, SuffixesFractionsAndTextsTakenWhole) {
    temp_dir dir;
    // A sparse file of 3 GiB: nine hex digits, 15 bytes a row.
    term_session t({dir.sparse("big", uint64_t{3} << 30)}, 25, 80);
    wait_first_screen(t, 120000);
    struct go_case {
        std::string typed;
        uint64_t at;      // where it goes
        std::string said; // or what it says
    };
    const go_case cases[] = {
        {"64k", 0x10000, ""},
        {"1M", 0x100000, ""},
        {"0x10k", 0x4000, ""},
        {"+1k", 0x4400, ""},
        {"2G", 0x80000000, ""},
        {"1.5%", 0x2e147ae, ""},
        {"0.5%", 0xf5c28f, ""},
        {" 100 ", 100, ""},
        {std::string(47, '0') + "1", 1, ""}, // 48 characters, all kept
        {"#1000", 1, "Not an offset: #1000"},
        {"64K", 1, "Not an offset: 64K"},
        {"1.5", 1, "Not an offset: 1.5"},
        {"1,5%", 1, "Not an offset: 1,5%"},
        {"64 kB", 1, "Not an offset: 64 kB"},
        {"1T", 0xbfffffff, "Past the end: at the last row"}, // the move is kept
    };
    for (const go_case &c : cases) {
        t.press("g" + c.typed + "\r");
        if (!c.said.empty()) {
            EXPECT_EQ(bottom_text(t), c.said) << c.typed;
            t.press("X");
        }
        const std::string label = offset_label(c.at);
        EXPECT_EQ(shown_label(t, static_cast<int>(label.size())), label) << c.typed;
    }
    // A text wider than the bar is refused whole, cut to fit.
    const std::string wide = "0x" + std::string(100, '1');
    t.press("g" + wide + "\r");
    EXPECT_EQ(bottom_text(t), "Not an offset: " + wide.substr(0, 63));
}

TEST(Prompt, BackspaceNarrowBarsAndPastes) {
    temp_dir dir;
    const std::string a = dir.file("a", std::string(3000, 'a'));
    term_session t({a}, 25, 80, "screen-256color", {"LC_ALL=C.UTF-8"});
    wait_first_screen(t);
    // Backspace after a byte that is not a character takes that byte alone.
    t.press("/ab\x80");
    EXPECT_EQ(bottom_text(t), "Find: ab\\x80");
    t.press("\177");
    EXPECT_EQ(bottom_text(t), "Find: ab");
    t.press("\xc3\xa9\177");
    EXPECT_EQ(bottom_text(t), "Find: ab");
    // A paste full of refused bytes rings the bell once.
    const size_t beeps = beep_count(t);
    std::string paste;
    for (int i = 0; i < 300; ++i) {
        paste += "x\t";
    }
    t.press(paste);
    EXPECT_EQ(beep_count(t), beeps + 1);
    EXPECT_EQ(bottom_text(t), "Find: <" + std::string(70, 'x'));
    t.press(keys::ESCAPE);

    // At 10 to 18 columns the prompts keep the end of the text in sight.
    struct narrow_case {
        int cols;
        std::string keys;
        std::string row;
    };
    const narrow_case cases[] = {
        {10, "g12345", "  Go to<5 "},
        {18, "g12345", "  Go to offset:<5 "},
        {10, "?xyz", "  Find <z "},
        {14, "m?00 11", "  Find hex <1 "},
        {18, "/abcdefghijklmnopq", "  Find: <jklmnopq "},
    };
    for (const narrow_case &c : cases) {
        term_session n({a}, 16, c.cols);
        wait_first_screen(n);
        n.press(c.keys);
        EXPECT_EQ(n.row_text(15), c.row) << c.cols << " " << c.keys;
        n.send("\033q");
        EXPECT_EQ(n.wait_exit(), 0);
    }
}

TEST(Help, OpensOnHOrF1AndAnyKeyClosesIt) {
    temp_dir dir;
    const std::string a = dir.file("a", counting(3000));
    const std::string b = dir.file("b", counting(2000));
    for (const std::string key : {"h", "\033OP"}) {
        term_session t({a, b}, 24, 80);
        wait_first_screen(t);
        t.press(key);
        // The whole help fits a 24 x 80 screen: the sizes are its last lines,
        // with how many regions the map's pass counted, then what the files
        // are made of.
        EXPECT_EQ(t.text(2, 3, 4), "Keys");
        EXPECT_EQ(t.text(19, 3, 40), "A 3000 bytes, B 2000 bytes; 1 region.   ");
        EXPECT_EQ(t.text(20, 3, 32), "A map cell holds 4 or 3 bytes.  ");
        EXPECT_EQ(t.text(21, 3, 25), "A, B: no structure read  ");
        // No line is cut at the panel's edge.
        const std::string lines[] = {
            "n, p  e              next, previous region (K of N); e: save it as hex",
            "i                    identical? or the first difference, regions and bytes",
        };
        for (const std::string &line : lines) {
            bool whole = false;
            for (int row = 3; row < 20; ++row) {
                whole = whole || t.text(row, 3, 75) == line + std::string(75 - line.size(), ' ');
            }
            EXPECT_TRUE(whole) << line;
        }
        // The keys of the values panel and the wheel are there.
        EXPECT_EQ(t.text(15, 3, 4), "x   ");
        EXPECT_EQ(t.text(7, 3, 20), "Page Up/Down, wheel ");
        EXPECT_EQ(t.cell(12, 40).bg, WHITE);
        EXPECT_EQ(bottom_text(t), MIXED_ASCII); // the frame stays
        bool n_and_p = false;
        for (int row = 3; row < 21; ++row) {
            n_and_p = n_and_p || t.text(row, 3, 5) == "n, p ";
        }
        EXPECT_TRUE(n_and_p);
        // "q" closes it without quitting, and does nothing else.
        t.press("q");
        EXPECT_TRUE(t.running());
        EXPECT_EQ(t.cell(2, 3).bg, BLUE); // the map is back
        EXPECT_EQ(shown_label(t), " 0x0000");
        t.press(std::string("h") + std::string(keys::ESCAPE));
        EXPECT_TRUE(t.running());
        EXPECT_EQ(t.cell(2, 3).bg, BLUE);
        t.press("hv");
        EXPECT_EQ(bottom_text(t), MIXED_ASCII); // "v" only closed the help
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}
