// "n" and "p" on a real terminal: the strip and the cursor follow, a beep at the end.
#include "fixtures.h"
#include "term_session.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

TEST(Search, NextAndPreviousDifferenceMoveStripAndCursor) {
    temp_dir dir;
    std::string a(3000, 'a');
    std::string b = a;
    b[100] = 'X';
    b[101] = 'Y';
    b[2500] = 'Z';
    const std::string fa = dir.file("a", a);
    const std::string fb = dir.file("b", b);
    term_session t({fa, fb}, 25, 80);
    wait_first_screen(t);
    t.press("n");
    EXPECT_EQ(shown_label(t), " 0x0064");
    EXPECT_EQ(bottom_text(t), "Region 1 of 2: 0x64, 2 bytes");
    // Three digits, 16 bytes a row: side A from column 8, side B from 43.
    EXPECT_EQ(t.text(18, 2, 6), "0x064 ");
    EXPECT_EQ(t.text(18, 8, 4), " a a");
    EXPECT_EQ(t.text(18, 43, 4), " X Y");
    EXPECT_EQ(t.cell(18, 43).bg, RED);
    // 3000 bytes in 1064 cells of 3 (and 2): offset 100 is in cell 33.
    EXPECT_EQ(t.cell(2, 2 + 33).bg, YELLOW);
    t.press("n");
    EXPECT_EQ(shown_label(t), " 0x09c4");
    EXPECT_EQ(bottom_text(t), "Region 2 of 2: 0x9c4, 1 byte");
    const size_t before = beep_count(t);
    t.press("n");
    EXPECT_EQ(shown_label(t), " 0x09c4"); // no further difference: it stays, and beeps
    EXPECT_EQ(beep_count(t), before + 1);
    EXPECT_EQ(bottom_text(t), "No next region (2 in all)");
    t.press("p");
    EXPECT_EQ(shown_label(t), " 0x0064");
    EXPECT_EQ(bottom_text(t), "Region 1 of 2: 0x64, 2 bytes");
    t.press("p");
    EXPECT_EQ(shown_label(t), " 0x0064");
    EXPECT_EQ(beep_count(t), before + 2);
    EXPECT_EQ(bottom_text(t), "No previous region (2 in all)");
    // From inside a region, "p" goes to its own start, as region 1.
    t.press("g0x65\r");
    t.press("p");
    EXPECT_EQ(shown_label(t), " 0x0064");
    EXPECT_EQ(bottom_text(t), "Region 1 of 2: 0x64, 2 bytes");
    // The same in the full view; the mode and the view stay.
    t.press("v");
    t.press("m");
    t.press("n");
    EXPECT_EQ(shown_label(t), " 0x09c4");
    EXPECT_EQ(bottom_text(t), "Region 2 of 2: 0x9c4, 1 byte");
    t.press("X");
    EXPECT_EQ(t.text(24, 2, 60), "Quit: q | ASCII Mode: m | Mixed View: v | Arrow Keys to Move");
    // Upper-case letters only redraw.
    t.press("P");
    EXPECT_EQ(shown_label(t), " 0x09c4");
}

TEST(Search, NextAndPreviousCrossAChangedBlockInOneStep) {
    temp_dir dir;
    // Three changed blocks of 4 KiB of random bytes, in which equal bytes by
    // chance never split a region.
    const std::string a = random_bytes(100000, 1);
    std::string b = a;
    const std::string noise = random_bytes(3 * 4096, 2);
    for (size_t block = 0; block < 3; ++block) {
        b.replace(20000 + block * 30000, 4096, noise.substr(block * 4096, 4096));
    }
    term_session t({dir.file("a", a), dir.file("b", b)}, 25, 80);
    wait_first_screen(t);
    for (const char *want : {" 0x4e20", " 0xc350", " 0x13880"}) {
        t.press("n");
        EXPECT_EQ(
            t.text(0, 80 - 2 - static_cast<int>(strlen(want)), static_cast<int>(strlen(want))),
            want);
    }
    const size_t before = beep_count(t);
    t.press("n");
    EXPECT_EQ(beep_count(t), before + 1);
    // From inside a region, "p" goes to that region's own start first.
    t.press("g+100\r");
    t.press("p");
    EXPECT_EQ(t.text(0, 70, 8), " 0x13880");
    t.press("p");
    EXPECT_EQ(t.text(0, 71, 7), " 0xc350");
}

TEST(Search, FindFromTheTopGoesRoundAndSaysWhere) {
    temp_dir dir;
    std::string a(5000, '.');
    std::string b = a;
    a.replace(0, 5, "hello"); // at the top offset itself
    a.replace(100, 5, "hello");
    b.replace(300, 5, "hello"); // in B only, further on
    a.replace(2000, 5, "world");
    b.replace(2000, 5, "world"); // in both
    a.replace(4000, 4, "\xde\xad\xbe\xef");
    term_session t({dir.file("a.bin", a), dir.file("b.bin", b)}, 25, 80);
    wait_first_screen(t);
    t.press("/hello");
    EXPECT_EQ(bottom_text(t), "Find: hello");
    // A new pattern is looked for from the top offset itself.
    t.press("\r");
    EXPECT_EQ(shown_label(t), " 0x0000");
    EXPECT_EQ(bottom_text(t), "Found in a.bin");
    struct find_step {
        std::string keys;
        std::string label;
        std::string said;
    };
    const find_step steps[] = {
        // Enter alone looks again, from past the top offset.
        {"/\r", " 0x0064", "Found in a.bin"},
        {"/\r", " 0x012c", "Found in b.bin"},
        // Past the last match it goes on from the start.
        {"/\r", " 0x0000", "Search wrapped; found in a.bin"},
        // Backward from below the top offset, and round from the end.
        {"?\r", " 0x012c", "Search wrapped; found in b.bin"},
        {"?hello\r", " 0x0064", "Found in a.bin"},
        {"?\r", " 0x0000", "Found in a.bin"},
        {"/world\r", " 0x07d0", "Found in both"},
        {"/world\r", " 0x07d0", "Found in both"},            // typed again: found at the top
        {"/\r", " 0x07d0", "Search wrapped; found in both"}, // the only one
    };
    for (const find_step &s : steps) {
        t.press(s.keys);
        EXPECT_EQ(shown_label(t), s.label) << s.keys;
        EXPECT_EQ(bottom_text(t), s.said) << s.keys;
    }
    // Four digits, 16 bytes a row: side A from column 9, side B from 44.
    EXPECT_EQ(t.text(18, 9, 10), " w o r l d");
    EXPECT_EQ(t.text(18, 44, 10), " w o r l d");
    // Nowhere at all: it stays, says so and beeps.
    const size_t before = beep_count(t);
    t.press("/absent\r");
    EXPECT_EQ(shown_label(t), " 0x07d0");
    EXPECT_EQ(bottom_text(t), "Not found: absent");
    EXPECT_EQ(beep_count(t), before + 1);
    t.press("X");
    EXPECT_EQ(bottom_text(t), "Quit: q | Hex Mode: m | Full View: v | Page & Arrow Keys to Move");
    // Hex mode: pairs of digits, spaces ignored, either case; its own prompts.
    t.press("m/de AD be EF");
    EXPECT_EQ(bottom_text(t), "Find hex: de AD be EF");
    t.press("\r");
    EXPECT_EQ(shown_label(t), " 0x0fa0");
    EXPECT_EQ(t.text(18, 9, 8), "deadbeef");
    EXPECT_EQ(bottom_text(t), "Found in a.bin");
    // Whatever is not a byte string is said to be none, whole.
    for (const std::string typed : {"abc", "zz", "0x12", "de ad g"}) {
        t.press("/" + typed + "\r");
        EXPECT_EQ(bottom_text(t), "Not a byte string: " + typed);
        EXPECT_EQ(shown_label(t), " 0x0fa0");
    }
    // The nearest before it: B's dots just before, where A has none to match.
    t.press("?2e 2E");
    EXPECT_EQ(bottom_text(t), "Find hex backward: 2e 2E");
    t.press("\r");
    EXPECT_EQ(shown_label(t), " 0x0f9f");
    EXPECT_EQ(bottom_text(t), "Found in b.bin");
}

TEST(Search, PatternsUpTo1024BytesWholeAsTypedOrPasted) {
    temp_dir dir;
    // An 80-byte text whose first 64 bytes stand in A: it is not there.
    const std::string text =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-pasted!";
    std::string a(20000, '.');
    a.replace(1000, 64, text.substr(0, 64));
    // 1024 bytes ending in a two-byte character, in B.
    const std::string long_text = std::string(1022, 'y') + "\xc3\xa9";
    std::string b(20000, '.');
    b.replace(5000, long_text.size(), long_text);
    term_session t({dir.file("a.bin", a), dir.file("b.bin", b)}, 25, 80, "screen-256color",
                   {"LC_ALL=C.UTF-8"});
    wait_first_screen(t);
    const size_t beeps = beep_count(t);
    t.press("/" + text);
    // 77 columns from column 2, the last kept for the cursor: "Find: <" and 70 more.
    EXPECT_EQ(bottom_text(t), "Find: <" + text.substr(text.size() - 70));
    t.press("\r");
    EXPECT_EQ(bottom_text(t), "Not found: " + text.substr(0, 67));
    EXPECT_EQ(shown_label(t), " 0x0000");
    EXPECT_EQ(beep_count(t), beeps + 1);
    // 1024 bytes are found; one byte more is too long, said without a search.
    t.press("/" + long_text + "\r", 300);
    EXPECT_EQ(bottom_text(t), "Found in b.bin");
    EXPECT_EQ(shown_label(t), " 0x1388");
    t.press("/x" + long_text + "\r", 300);
    EXPECT_EQ(bottom_text(t), "Too long: at most 1024 bytes");
    EXPECT_EQ(shown_label(t), " 0x1388");
    // In hex mode 1024 bytes are 2048 digits.
    t.press("m/" + std::string(2050, '0') + "\r", 300);
    EXPECT_EQ(bottom_text(t), "Too long: at most 1024 bytes");
    EXPECT_EQ(beep_count(t), beeps + 1);
}

TEST(Search, ALongSearchShowsProgressAndEscapeCancelsIt) {
    temp_dir dir;
    // One sparse file compared with itself: a find through it finds nothing
    // and takes long enough to be seen; "n", "p" and "i" answer at once from
    // what the map's pass learnt.
    term_session t({dir.sparse("a", uint64_t{6} << 30)}, 25, 80);
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 5) == "Quit:"; }, 120000));
    // A find is cancelled by Escape, with no beep; the bottom bar says so
    // until the next key.
    {
        const size_t before = beep_count(t);
        t.send("/needle\r");
        // The key goes the moment the progress shows, while the search runs.
        ASSERT_TRUE(t.wait_until(
            [&] {
                const bool searching = t.text(24, 2, 12) == "Searching...";
                if (searching) {
                    t.send(keys::ESCAPE);
                }
                return searching;
            },
            10000))
            << t.row_text(24);
        ASSERT_TRUE(t.wait_until([&] { return bottom_text(t) == "Cancelled"; }, 2000))
            << t.row_text(24);
        EXPECT_EQ(shown_label(t), " 0x0000");
        EXPECT_EQ(beep_count(t), before);
        t.press("X");
        EXPECT_EQ(t.text(24, 2, 5), "Quit:");
    }
    for (const char *key : {"n", "p"}) {
        const size_t before = beep_count(t);
        t.press(key);
        EXPECT_EQ(bottom_text(t), "No differences") << key;
        EXPECT_EQ(beep_count(t), before + 1) << key;
    }
    t.press("i");
    EXPECT_EQ(bottom_text(t), "Identical | A 6442450944 B 6442450944 bytes");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Search, AResizeDoesNotCancelAFind) {
    temp_dir dir;
    // Against an empty file the map is built at once, while a find reads the
    // whole of the sparse one.
    term_session t({dir.sparse("a", uint64_t{6} << 30), dir.file("b", "")}, 25, 80);
    wait_first_screen(t);
    const size_t before = beep_count(t);
    t.send("/needle\r");
    ASSERT_TRUE(t.wait_until(
        [&] {
            const bool searching = t.text(24, 2, 12) == "Searching...";
            if (searching) {
                t.resize(30, 100);
            }
            return searching;
        },
        10000))
        << t.row_text(24);
    // The find goes on to its end, at the new size.
    ASSERT_TRUE(t.wait_until([&] { return bottom_text(t) == "Not found: needle"; }, 60000))
        << t.row_text(29);
    EXPECT_EQ(beep_count(t), before + 1);
    EXPECT_EQ(t.text(0, 100 - 9, 7), " 0x0000");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Search, IdenticalOrWhereTheFilesFirstDiffer) {
    temp_dir dir;
    const std::string a = random_bytes(3000, 3);
    std::string first = a;
    first[0] = static_cast<char>(first[0] ^ 1);
    struct info_case {
        std::string b;
        std::string said;
    };
    const info_case cases[] = {
        {a, "Identical | A 3000 B 3000 bytes"},
        {first, "Differ: first at 0x0, 1 region, 1 byte differs | A 3000 B 3000 bytes"},
        {a.substr(0, 2000), "Differ: first at 0x7d0, 1 region, 1000 bytes differ | A 3000 B 2000 "
                            "bytes"},
    };
    for (const info_case &c : cases) {
        term_session t({dir.file("a", a), dir.file("b", c.b)}, 25, 80);
        wait_first_screen(t);
        t.press("i");
        EXPECT_EQ(bottom_text(t), c.said);
        EXPECT_EQ(shown_label(t), " 0x0000");
        t.press("X");
        EXPECT_EQ(bottom_text(t).substr(0, 4), "Quit");
    }
    // Cut at the edge of a narrow screen, like the status text.
    term_session n({dir.file("a", a), dir.file("b", a)}, 16, 20);
    wait_first_screen(n);
    n.press("i");
    EXPECT_EQ(n.row_text(15), "  Identical | A 3000");
}
