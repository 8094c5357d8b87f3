// Hostile and failing inputs: odd names, unreadable files, files that change,
// standard input that is not a terminal.
#include "fixtures.h"
#include "term_session.h"
#include "viewer.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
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
    t.press("X");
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

TEST(Hostile, LongNamesShowWholeAndIntact) {
    temp_dir dir;
    // A path of 103 bytes, and one of about 3000 bytes in nested directories.
    const std::string short_path = dir.root() + "/" + std::string(102 - dir.root().size(), 'n');
    dir.file(short_path.substr(dir.root().size() + 1), "abc");
    std::string nested;
    for (int i = 0; i < 15; ++i) {
        nested += std::string(200, static_cast<char>('a' + i)) + "/";
    }
    const std::string long_path = dir.file(nested + "tail.bin", "abc");
    ASSERT_EQ(short_path.size(), 103u);
    ASSERT_GT(long_path.size(), 2900u);
    struct name_case {
        std::string path;
        int rows;
        int cols;
    };
    for (const name_case &c : {name_case{short_path, 16, 10}, name_case{long_path, 25, 80},
                               name_case{short_path, 25, 80}}) {
        term_session t({c.path}, c.rows, c.cols);
        // The title runs on into the next rows, exactly as typed (a long
        // names row may run on over the bottom bar, drawn before it).
        const std::string title = "bivisor: " + c.path + " vs. " + c.path;
        const std::string second_row =
            title.substr(static_cast<size_t>(c.cols) - 2, static_cast<size_t>(c.cols));
        EXPECT_TRUE(t.wait_until([&] { return t.text(1, 0, c.cols) == second_row; }))
            << t.text(1, 0, c.cols);
        if (c.cols == 80) {
            EXPECT_EQ(t.text(0, 2, 9), "bivisor: ");
        }
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
        EXPECT_TRUE(terminal_restored(t));
    }
}

TEST(Hostile, NamesOutsideAsciiInUtf8AndInC) {
    temp_dir dir;
    const std::string latin = "\xc3\xbcn\xc3\xaf_\xd1\x84\xd0\xb0.bin"; // ünï_фа.bin
    const std::string wide = "\xe5\xae\xbd\xe5\xad\x97.bin";            // 宽字.bin
    const std::string broken = "bad\xff\xfe.bin";                       // not UTF-8
    for (const std::string &name : {latin, wide, broken}) {
        dir.file(name, "abcdef");
    }
    struct locale_case {
        std::string locale;
        std::string a;
        std::string b;
        std::string title;  // as the terminal shows it
        std::string b_name; // side B's name as the names row shows it, from column 43
    };
    const std::string latin_in_c = "\\xc3\\xbcn\\xc3\\xaf_\\xd1\\x84\\xd0\\xb0.bin";
    const locale_case cases[] = {
        {"C.UTF-8", latin, wide, "bivisor: " + latin + " vs. " + wide, " " + wide + "   "},
        {"C.UTF-8", broken, latin, "bivisor: bad\\xff\\xfe.bin vs. " + latin, " " + latin + "   "},
        {"C", latin, broken, "bivisor: " + latin_in_c + " vs. bad\\xff\\xfe.bin",
         " bad\\xff\\xfe.bin   "},
    };
    // Below the names row, the full view is exactly as for plain names:
    // nothing of the map is left over.
    dir.file("a.bin", "abcdef");
    term_session plain({"a.bin", "a.bin"}, 25, 80, "screen-256color", {}, nullptr, dir.root());
    wait_first_screen(plain);
    plain.press("v");
    for (const locale_case &c : cases) {
        term_session t({c.a, c.b}, 25, 80, "screen-256color", {"LC_ALL=" + c.locale}, nullptr,
                       dir.root());
        wait_first_screen(t);
        std::string shown;
        for (int col = 2; col < 69; ++col) {
            shown += t.cell(0, col).text;
        }
        EXPECT_EQ(shown.substr(0, c.title.size()), c.title) << c.locale;
        // Wide characters take two columns: the label and the bar stay in place.
        EXPECT_EQ(t.text(0, 71, 7), " 0x0000") << c.locale;
        for (int col = 0; col < 80; ++col) {
            if (!t.cell(0, col).text.empty()) {
                EXPECT_EQ(t.cell(0, col).bg, WHITE) << c.locale << " column " << col;
            }
        }
        std::string b_name;
        for (int col = 43; col < 80; ++col) {
            b_name += t.cell(17, col).text;
        }
        EXPECT_EQ(b_name.substr(0, c.b_name.size()), c.b_name) << c.locale;
        t.press("v");
        for (int row = 3; row < 25; ++row) {
            for (int col = 0; col < 80; ++col) {
                const screen_cell got = t.cell(row, col);
                const screen_cell want = plain.cell(row, col);
                EXPECT_TRUE(got.text == want.text && got.bg == want.bg)
                    << c.locale << " at " << row << "," << col;
            }
        }
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

TEST(Hostile, HostileNamesInMessagesShowInert) {
    const run_result r = run_plain({"nosuch\033[?1049h\033[2J"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Failed to open file \"nosuch^[[?1049h^[[2J\".\n");
    // C1 controls (as characters and as raw bytes) and bytes that are not
    // UTF-8 are escaped in every message, whatever the locale.
    const std::string c1 = "\xc2\x9b"
                           "31mRED\xc2\x9d"
                           "0;TITLE\xc2\x9c";
    const std::string c1_shown = "\\xc2\\x9b31mRED\\xc2\\x9d0;TITLE\\xc2\\x9c";
    const std::string raw = "raw\x9b"
                            "31m\xff";
    const std::string raw_shown = "raw\\x9b31m\\xff";
    for (const char *locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        for (const auto &[name, shown] : {std::pair{c1, c1_shown}, std::pair{raw, raw_shown}}) {
            const run_result open = run_plain({name}, false, {locale});
            EXPECT_EQ(open.out, "Failed to open file \"" + shown + "\".\n") << locale;
            const run_result list = run_plain({"--list", name, "/dev/null"}, false, {locale});
            EXPECT_EQ(list.status, 2);
            EXPECT_EQ(list.err, "bivisor: " + shown + ": No such file or directory\n") << locale;
            const run_result option = run_plain({"-" + name, "x"}, false, {locale});
            EXPECT_EQ(option.err.substr(0, option.err.find('\n')),
                      "bivisor: unknown option -" + shown)
                << locale;
        }
    }
    // Other characters as typed in a UTF-8 locale; in C as bytes.
    EXPECT_EQ(run_plain({"nosuch-\xc3\xbc"}, false, {"LC_ALL=C.UTF-8"}).out,
              "Failed to open file \"nosuch-\xc3\xbc\".\n");
    EXPECT_EQ(run_plain({"nosuch-\xc3\xbc"}, false, {"LC_ALL=C"}).out,
              "Failed to open file \"nosuch-\\xc3\\xbc\".\n");
}

TEST(Hostile, TheSameInputNamedTwiceIsReadOnce) {
    temp_dir dir;
    // Standard input named twice, from a pipe.
    term_session t({"-c", "printf 'hello\\n' | exec \"$0\" /dev/stdin /dev/stdin", bivisor_path()},
                   25, 80, "screen-256color", {}, "/bin/sh");
    wait_first_screen(t);
    EXPECT_EQ(t.text(18, 6, 12), " h e l l o .");
    EXPECT_EQ(t.text(18, 43, 12), " h e l l o .");
    EXPECT_EQ(t.cell(18, 43).bg, BLUE);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);

    // A FIFO named twice, with one writer: no second open waits for another.
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << "once";
    });
    term_session f({fifo, fifo}, 25, 80);
    wait_first_screen(f);
    writer.join();
    EXPECT_EQ(f.text(18, 6, 8), " o n c e");
    EXPECT_EQ(f.text(18, 43, 8), " o n c e");
    f.send("q");
    EXPECT_EQ(f.wait_exit(), 0);
}

TEST(Hostile, FilesThatDoNotReportTheirSizeAreReadToTheirEnd) {
    std::ifstream in("/proc/version");
    std::string version;
    std::getline(in, version);
    ASSERT_GT(version.size(), 20u);
    term_session t({"/proc/version"}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    // The whole text is there, its line feed included: the last byte is shown.
    const row_layout g = row_geometry(80, version.size() + 1);
    const int column = side_a_column(g);
    EXPECT_EQ(t.text(3, column, 10), " L i n u x");
    const size_t last = version.size(); // the line feed
    const auto per_row = static_cast<size_t>(g.bytes_per_row);
    const int row = 3 + static_cast<int>(last / per_row);
    const int col = column + 2 * static_cast<int>(last % per_row);
    ASSERT_LT(row, 22);
    EXPECT_EQ(t.text(row, col, 2), " .");
    EXPECT_EQ(t.cell(row, col).bg, BLUE);
    EXPECT_EQ(t.cell(row, col + 2).bg, CYAN);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(Hostile, ALongCopyShowsHowMuchItHasRead) {
    temp_dir dir;
    // Its name, with a C1 control in it, escaped as everywhere else.
    const std::string fifo = dir.path("slow\xc2\x9b"
                                      "31m");
    const std::string shown = dir.path("slow") + "\\xc2\\x9b31m";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 3; ++i) {
            out << block << std::flush;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    term_session t({fifo}, 25, 80);
    EXPECT_TRUE(t.wait_until(
        [&] { return t.output().find("Reading " + shown + ": ") != std::string::npos; }));
    EXPECT_EQ(t.output().find("slow\xc2\x9b"), std::string::npos);
    writer.join();
    wait_first_screen(t);
    EXPECT_NE(t.output().find(" MiB"), std::string::npos);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}
