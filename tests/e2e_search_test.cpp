// "n" and "p" on a real terminal: the strip and the cursor follow, a beep at the end.
#include "fixtures.h"
#include "term_session.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

std::string label(const term_session &t) {
    return t.text(0, t.cols() - 9, 7);
}

size_t beeps(const term_session &t) {
    return static_cast<size_t>(std::count(t.output().begin(), t.output().end(), '\a'));
}

} // namespace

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
    EXPECT_EQ(label(t), " 0x0064");
    // Three digits, 16 bytes a row: side A from column 8, side B from 43.
    EXPECT_EQ(t.text(18, 2, 6), "0x064 ");
    EXPECT_EQ(t.text(18, 8, 4), " a a");
    EXPECT_EQ(t.text(18, 43, 4), " X Y");
    EXPECT_EQ(t.cell(18, 43).bg, RED);
    // 3000 bytes in 1064 cells of 3 (and 2): offset 100 is in cell 33.
    EXPECT_EQ(t.cell(2, 2 + 33).bg, YELLOW);
    t.press("n");
    EXPECT_EQ(label(t), " 0x09c4");
    const size_t before = beeps(t);
    t.press("n");
    EXPECT_EQ(label(t), " 0x09c4"); // no further difference: it stays, and beeps
    EXPECT_EQ(beeps(t), before + 1);
    t.press("p");
    EXPECT_EQ(label(t), " 0x0064");
    t.press("p");
    EXPECT_EQ(label(t), " 0x0064");
    EXPECT_EQ(beeps(t), before + 2);
    // The same in the full view; the mode and the view stay.
    t.press("v");
    t.press("m");
    t.press("n");
    EXPECT_EQ(label(t), " 0x09c4");
    EXPECT_EQ(t.text(24, 2, 60), "Quit: q | ASCII Mode: m | Mixed View: v | Arrow Keys to Move");
    // Upper-case letters only redraw.
    t.press("P");
    EXPECT_EQ(label(t), " 0x09c4");
}

TEST(Search, ALongSearchShowsProgressAndAKeyCancelsIt) {
    temp_dir dir;
    // One sparse file compared with itself: a search through it finds nothing
    // and takes long enough to be seen.
    const uint64_t size = uint64_t{6} << 30;
    const int fd = open(dir.path("a").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
    term_session t({dir.path("a")}, 25, 80);
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 5) == "Quit:"; }, 120000));
    t.send("n");
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 12) == "Searching..."; }, 10000))
        << t.row_text(24);
    const size_t before = beeps(t);
    t.send("x");
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 5) == "Quit:"; }, 2000));
    EXPECT_EQ(label(t), " 0x0000");
    EXPECT_EQ(beeps(t), before); // cancelled, not "nothing found"
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}
