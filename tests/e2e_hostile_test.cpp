// Hostile and failing inputs: odd names, unreadable files, files that change,
// standard input that is not a terminal.
#include "fixtures.h"
#include "term_session.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Hostile, NamesWithFormatsControlsAndEscapesShowInert) {
    temp_dir dir;
    const std::string percent = "100%s%n%x";
    const std::string controls = "a\nb\tc\bd";
    const std::string escape = "\033[2J\033]0;title\007x";
    for (const std::string &name : {percent, controls, escape}) {
        dir.file(name, "abc");
    }
    term_session t({percent, controls}, 25, 100, "screen-256color", {}, nullptr, dir.root());
    wait_first_screen(t);
    EXPECT_EQ(t.text(0, 2, 35), "bivisor: 100%s%n%x vs. a^Jb^Ic^Hd  ");
    EXPECT_EQ(t.text(17, 6, 11), " 100%s%n%x ");
    EXPECT_EQ(t.text(17, 53, 13), " a^Jb^Ic^Hd  ");
    for (int col = 0; col < 100; ++col) {
        EXPECT_EQ(t.cell(0, col).bg, WHITE) << col; // the bar is whole
    }
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);

    term_session e({escape}, 25, 100, "screen-256color", {}, nullptr, dir.root());
    wait_first_screen(e);
    const std::string shown = "^[[2J^[]0;title^Gx";
    EXPECT_EQ(e.text(0, 11, static_cast<int>(shown.size())), shown);
    EXPECT_EQ(e.text(24, 2, 5), "Quit:"); // nothing was cleared by the name
    EXPECT_EQ(e.output().find("\033]0;title"), std::string::npos);
}

TEST(Hostile, UnreadableFileIsRefused) {
    temp_dir dir;
    const std::string locked = dir.file("locked.bin", "secret");
    const std::string open_file = dir.file("open.bin", "public");
    chmod(dir.root().c_str(), 0755);
    chmod(open_file.c_str(), 0644);
    chmod(locked.c_str(), 0);
    const run_result r = run_plain({open_file, locked}, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Failed to open file \"" + locked + "\".\n");
    EXPECT_EQ(r.err, "");
}

TEST(Hostile, FileGrownWhileShown) {
    temp_dir dir;
    const std::string a = dir.file("a", "0123");
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    EXPECT_EQ(t.text(3, 6, 10), " 0 1 2 3  ");
    {
        std::ofstream out(a, std::ios::app | std::ios::binary);
        out << "456789";
    }
    t.press("x");
    EXPECT_EQ(t.text(3, 6, 20), " 0 1 2 3 4 5 6 7 8 9");
    EXPECT_EQ(t.cell(3, 14).bg, BLUE);
    t.press("n"); // no difference: a beep, nothing else
    EXPECT_EQ(t.text(0, 71, 7), " 0x0000");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Hostile, StandardInputNotATerminalStillTakesKeys) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    // The program reads its keys from the controlling terminal instead.
    term_session t({"-c", "exec \"$0\" \"$1\" < /dev/null", bivisor_path(), a}, 25, 80,
                   "screen-256color", {}, "/bin/sh");
    wait_first_screen(t);
    t.press("v");
    EXPECT_EQ(t.text(24, 2, 22), "Quit: q | Hex Mode: m ");
    EXPECT_EQ(t.text(24, 24, 13), "| Mixed View:");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}
