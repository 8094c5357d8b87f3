// The viewer's set-up, key loop and frame on a real terminal.
#include "fixtures.h"
#include "term_session.h"

#include <csignal>
#include <gtest/gtest.h>

namespace {

const std::string MIXED_ASCII = "Quit: q | Hex Mode: m | Full View: v | Page & Arrow Keys to Move";
const std::string MIXED_HEX = "Quit: q | ASCII Mode: m | Full View: v | Page & Arrow Keys to Move";
const std::string FULL_ASCII = "Quit: q | Hex Mode: m | Mixed View: v | Arrow Keys to Move";
const std::string FULL_HEX = "Quit: q | ASCII Mode: m | Mixed View: v | Arrow Keys to Move";

const std::string TOO_SMALL = "Terminal dimensions are too small to proceed. Increase the size "
                              "to a minimum of 16w x 10h.";

// Waits for the first screen: the bottom bar's status text.

std::string status_of(const term_session &t) {
    return t.text(t.rows() - 1, 2, static_cast<int>(MIXED_HEX.size()));
}

// The status text as shown, without the blanks that follow it.
std::string shown_status(const term_session &t) {
    std::string s = status_of(t);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

void expect_bar_cell(const term_session &t, int row, int col) {
    const screen_cell c = t.cell(row, col);
    EXPECT_EQ(c.fg, BLACK) << row << "," << col;
    EXPECT_EQ(c.bg, WHITE) << row << "," << col;
    EXPECT_TRUE(c.bold) << row << "," << col;
}

} // namespace

TEST(Frame, BarsAtEightyColumns) {
    temp_dir dir;
    const std::string a = dir.file("a.bin", "0123456789");
    const std::string b = dir.file("b.bin", "01234");
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    const std::string title = "bivisor: " + a + " vs. " + b;
    EXPECT_EQ(t.text(0, 0, 2), "  ");
    // The title runs under the label, which covers it from column 71.
    ASSERT_GT(title.size(), 69u);
    EXPECT_EQ(t.text(0, 2, 69), title.substr(0, 69));
    EXPECT_EQ(t.text(0, 71, 9), " 0x0000  ");
    EXPECT_EQ(t.text(24, 0, 2), "  ");
    EXPECT_EQ(shown_status(t), MIXED_ASCII);
    EXPECT_EQ(t.text(24, 66, 14), std::string(14, ' '));
    for (int col = 0; col < 80; ++col) {
        expect_bar_cell(t, 0, col);
        expect_bar_cell(t, 24, col);
    }
    // The rows next to the bars keep the terminal's own colours.
    for (int row : {1, 23}) {
        EXPECT_EQ(t.row_text(row), std::string(80, ' '));
        EXPECT_EQ(t.cell(row, 40).bg, DEFAULT_COLOUR);
    }
}

TEST(Frame, OneNameShowsTwiceAndNamesAreNotFormats) {
    temp_dir dir;
    const std::string a = dir.file("100%s%d.bin", "x");
    term_session t({a}, 25, 120);
    wait_first_screen(t);
    const std::string title = "bivisor: " + a + " vs. " + a;
    EXPECT_EQ(t.text(0, 2, static_cast<int>(title.size())), title);
}

TEST(Frame, TenColumnsCutTheStatusAndWrapTheTitle) {
    temp_dir dir;
    const std::string a = dir.file("a", "x");
    term_session t({a}, 16, 10);
    wait_first_screen(t);
    EXPECT_EQ(t.row_text(15), "  Quit: q ");
    EXPECT_EQ(t.text(0, 0, 10), "  0x0000r:"); // the label covers the title only where it lies
    // The title wraps into row 1, in the bar's colours.
    EXPECT_EQ(t.text(1, 0, 2), " /");
    expect_bar_cell(t, 1, 0);
    for (int col = 0; col < 10; ++col) {
        expect_bar_cell(t, 15, col);
    }
}

TEST(Keys, ModeAndViewSwitchTheStatusText) {
    temp_dir dir;
    const std::string a = dir.file("a", "abcdef");
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    const std::pair<std::string_view, std::string> steps[] = {
        {"m", MIXED_HEX},           {"v", FULL_HEX},
        {"m", FULL_ASCII},          {"v", MIXED_ASCII},
        {"M", MIXED_ASCII},         {"V", MIXED_ASCII},
        {"Q", MIXED_ASCII},         {keys::CTRL_C, MIXED_ASCII},
        {"x", MIXED_ASCII},         {"\033[15~", MIXED_ASCII},
        {"\033[1;5C", MIXED_ASCII}, {"v", FULL_ASCII},
        {keys::LEFT, FULL_ASCII},   {keys::RIGHT, FULL_ASCII},
    };
    for (const auto &[key, status] : steps) {
        t.press(key);
        EXPECT_EQ(shown_status(t), status) << "after " << key;
        EXPECT_EQ(t.text(0, 71, 7), " 0x0000");
    }
    EXPECT_TRUE(t.running());
}

TEST(Keys, QuitWithQOrEscapeRestoresTheTerminal) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    // An Escape followed at once by anything but the start of a control
    // sequence is the Escape key: Escape twice, or Escape then a letter, quits.
    for (std::string_view key :
         {std::string_view("q"), keys::ESCAPE, std::string_view("\033\033"),
          std::string_view("\033q"), std::string_view("\033m"), std::string_view("\033x")}) {
        term_session t({a}, 25, 80);
        wait_first_screen(t);
        EXPECT_FALSE(terminal_restored(t)); // raw mode while it runs
        t.send(key);
        EXPECT_EQ(t.wait_exit(2000), 0) << "key " << key;
        EXPECT_TRUE(terminal_restored(t));
        // Back on the terminal's own screen, with nothing left of the viewer.
        EXPECT_EQ(t.row_text(0), std::string(80, ' '));
        EXPECT_EQ(t.row_text(24), std::string(80, ' '));
    }
}

TEST(Keys, EscapeDelayFromTheEnvironmentStands) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    term_session t({a}, 25, 80, "screen-256color", {"ESCDELAY=1500"});
    wait_first_screen(t);
    t.send(keys::ESCAPE);
    EXPECT_EQ(t.wait_exit(700), -1); // still waiting for the rest of a sequence
    EXPECT_EQ(t.wait_exit(3000), 0);
}

TEST(Setup, SizeLimits) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    struct size_case {
        int rows, cols;
        bool accepted;
    };
    for (const size_case c : {size_case{16, 10, true}, size_case{15, 80, false},
                              size_case{16, 9, false}, size_case{10, 16, false}}) {
        term_session t({a}, c.rows, c.cols);
        if (c.accepted) {
            wait_first_screen(t);
            t.send("q");
            EXPECT_EQ(t.wait_exit(), 0);
        } else {
            EXPECT_EQ(t.wait_exit(), 1) << c.rows << "x" << c.cols;
            EXPECT_NE(t.output().find(TOO_SMALL + "\r\n\r\n"), std::string::npos) << t.output();
            EXPECT_TRUE(terminal_restored(t));
        }
    }
}

TEST(Setup, TerminalWithoutColoursIsTooSmallLikeAnyOther) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    // vt100 has no colours, which only makes the looks attributes: at 10 x 10
    // it is too small as any terminal is.
    term_session t({a}, 10, 10, "vt100");
    EXPECT_EQ(t.wait_exit(), 1);
    EXPECT_NE(t.output().find(TOO_SMALL + "\r\n\r\n"), std::string::npos) << t.output();
    EXPECT_EQ(t.output().find("colors"), std::string::npos);
    EXPECT_TRUE(terminal_restored(t));
}

TEST(Resize, KeepsModeViewAndOffset) {
    temp_dir dir;
    const std::string a = dir.filled("a", 1000, 'x');
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    t.press("v");
    t.press(keys::PAGE_DOWN);
    t.press("m");
    t.resize(30, 100);
    ASSERT_TRUE(t.wait_until([&] { return t.text(0, 91, 7) == " 0x0010"; })) << t.row_text(0);
    EXPECT_EQ(shown_status(t), FULL_HEX);
    for (int col = 0; col < 100; ++col) {
        expect_bar_cell(t, 29, col);
    }
}

TEST(Resize, BelowTheMinimumEndsWithTheSizeMessage) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    for (int view : {0, 1}) {
        term_session t({a}, 25, 80);
        wait_first_screen(t);
        if (view == 1) {
            t.press("v");
        }
        t.resize(15, 80);
        EXPECT_EQ(t.wait_exit(), 1);
        const size_t message = t.output().find(TOO_SMALL + "\r\n\r\n");
        EXPECT_NE(message, std::string::npos);
        // Curses mode ends before the message: the alternate screen is left first.
        EXPECT_LT(t.output().rfind("\033[?1049l"), message);
        EXPECT_TRUE(terminal_restored(t));
    }
}

TEST(Terminal, GoingAwayEndsTheProgramPromptly) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    term_session t({a}, 25, 80);
    wait_first_screen(t);
    t.hang_up();
    EXPECT_EQ(t.wait_exit(2000), 1);
}

TEST(Terminal, RestoredWhenTheProgramIsKilled) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    // Every signal that ends a process ends this one as it would, with the
    // terminal's modes, screen and mouse reporting put back first.
    for (int sig : {SIGTERM, SIGINT, SIGSEGV, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                    SIGXFSZ, SIGVTALRM, SIGPROF}) {
        term_session t({a}, 25, 80);
        wait_first_screen(t);
        EXPECT_FALSE(terminal_restored(t));
        kill(t.pid(), sig);
        EXPECT_EQ(t.wait_exit(), 128 + sig) << "signal " << sig;
        EXPECT_TRUE(terminal_restored(t)) << "signal " << sig;
        const std::string &out = t.output();
        EXPECT_GT(out.rfind("\033[?1049l"), out.rfind("\033[?1049h")) << "signal " << sig;
        EXPECT_GT(out.rfind("\033[?1000l"), out.rfind("\033[?1000h")) << "signal " << sig;
    }
}
