// Frames: the composing primitives against how the terminal prints, and
// whole screens composed from a state over small files, as pictures of
// their text and their looks.
#include "file_pair.h"
#include "help.h"
#include "layout.h"
#include "screen_frame.h"
#include "viewer.h"

#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Runs with a UTF-8 locale, as the viewer runs in the user's.
struct utf8_locale {
    std::string before = setlocale(LC_CTYPE, nullptr);
    utf8_locale() {
        EXPECT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    ~utf8_locale() {
        setlocale(LC_CTYPE, before.c_str());
    }
};

struct put_case {
    const char *what;
    std::string first; // put first at (0, 0), when not empty
    int row;
    int col;
    std::string text;
    std::vector<std::string> text_lines; // of a 3 x 6 frame
    std::vector<std::string> look_lines;
    int cursor_row;
    int cursor_col;
};

} // namespace

TEST(ScreenFrame, TextIsPutAsTheTerminalPrintsIt) {
    const utf8_locale utf8;
    const put_case cases[] = {
        {"wraps at the right edge",
         "",
         0,
         4,
         "abcdef",
         {"    ab", "cdef  ", "      "},
         {"....ff", "ffff..", "......"},
         1,
         4},
        {"stops at the bottom right corner",
         "",
         2,
         3,
         "abcdef",
         {"      ", "      ", "   abc"},
         {"......", "......", "...fff"},
         2,
         5},
        {"a wide character that does not fit leaves a blank and goes on below",
         "",
         0,
         5,
         "字x",
         {"      ", "字x   ", "      "},
         {".....f", "fff...", "......"},
         1,
         3},
        {"a combining mark joins the character before it",
         "",
         0,
         0,
         "e\u0301字",
         {"e\u0301字   ", "      ", "      "},
         {"fff...", "......", "......"},
         0,
         3},
        {"a combining mark at a row's start joins the last of the row above",
         "",
         0,
         3,
         "abc\u0301d",
         {"   abc\u0301", "d     ", "      "},
         {"...fff", "f.....", "......"},
         1,
         1},
        {"a start outside the screen puts nothing",
         "",
         0,
         -1,
         "ab",
         {"      ", "      ", "      "},
         {"......", "......", "......"},
         0,
         0},
        {"a character over half of a wide one blanks its other half",
         "字字字",
         0,
         1,
         "x",
         {" x字字", "      ", "      "},
         {"ffffff", "......", "......"},
         0,
         2},
    };
    for (const put_case &c : cases) {
        screen_frame frame = blank_frame(3, 6);
        if (!c.first.empty()) {
            put_text(frame, 0, 0, c.first, look::frame);
        }
        frame.cursor_row = 0;
        frame.cursor_col = 0;
        put_text(frame, c.row, c.col, c.text, look::frame);
        EXPECT_EQ(frame_text_lines(frame), c.text_lines) << c.what;
        EXPECT_EQ(frame_look_lines(frame), c.look_lines) << c.what;
        EXPECT_EQ(frame.cursor_row, c.cursor_row) << c.what;
        EXPECT_EQ(frame.cursor_col, c.cursor_col) << c.what;
    }
}

TEST(ScreenFrame, RunsOfCellsAreCutAtTheRightEdgeAndLeaveTheCursorAtTheirStart) {
    screen_frame frame = blank_frame(2, 6);
    const std::vector<frame_cell> run(5, frame_cell{'x', look::same, true});
    put_cells(frame, 0, 3, run.data(), 5);
    EXPECT_EQ(frame_text_lines(frame), (std::vector<std::string>{"   xxx", "      "}));
    EXPECT_EQ(frame_look_lines(frame), (std::vector<std::string>{"...SSS", "......"}));
    EXPECT_EQ(frame.cursor_row, 0);
    EXPECT_EQ(frame.cursor_col, 3);
    // Two frames that differ in one cell differ in that row only.
    screen_frame other = frame;
    cell_at(other, 0, 4).bold = false;
    EXPECT_FALSE(same_row(frame, other, 0));
    EXPECT_TRUE(same_row(frame, other, 1));
}

namespace {

// A viewer state over two small files on a screen of rows x cols, its map built.
struct screen_fixture {
    file_pair files;
    FILE *stream_a;
    FILE *stream_b;
    file_side a;
    file_side b;
    viewer_state state;

    screen_fixture(const std::string &bytes_a, const std::string &bytes_b, int rows, int cols)
        : files(bytes_a, bytes_b), stream_a(fdopen(dup(files.fd_a), "rb")),
          stream_b(fdopen(dup(files.fd_b), "rb")), a{"a.bin", stream_a, bytes_a.size(), {}},
          b{"b.bin", stream_b, bytes_b.size(), {}} {
        state.side_a = &a;
        state.side_b = &b;
        state.max_size = std::max(a.size, b.size);
        state.rows = rows;
        state.cols = cols;
        const screen_layout l = layout_for(rows, cols, VIEW_MIXED);
        EXPECT_EQ(build_cell_map(state.map, l.map_width, l.map_height, state.max_size,
                                 source_of(state), {}, &state.index),
                  task_outcome::finished);
    }
    ~screen_fixture() {
        fclose(stream_a);
        fclose(stream_b);
    }
    screen_fixture(const screen_fixture &) = delete;
    screen_fixture &operator=(const screen_fixture &) = delete;

    screen_frame compose() const {
        screen_frame frame;
        compose_screen(frame, state);
        return frame;
    }
};

// Twenty bytes against sixteen: the fifth differs, and the last four are A's alone.
const std::string TWENTY = "ABCDEFGHIJKLMNOPQRST";
const std::string SIXTEEN = "ABCDxFGHIJKLMNOP";

} // namespace

TEST(ScreenPictures, TheMixedView) {
    const screen_fixture f(TWENTY, SIXTEEN, 16, 40);
    const screen_frame frame = f.compose();
    const std::vector<std::string> text = {
        "  bivisor: a.bin vs. b.bin      0x0000  ", "                                        ",
        "                                        ", "                                        ",
        "                                        ", "                                        ",
        "                                        ", "                                        ",
        "        a.bin          b.bin            ", "  0x00  A B C D E F    A B C D x F      ",
        "  0x06  G H I J K L    G H I J K L      ", "  0x0c  M N O P Q R    M N O P          ",
        "  0x12  S T                             ", "  0x18                                  ",
        "                                        ", "  Quit: q | Hex Mode: m | Full View: v |",
    };
    // One map cell a byte: the cursor on the first, the fifth and A's last
    // four differ, the empty cells after the twentieth have no data.
    const std::string empty_map_row = ".." + std::string(36, 'n') + "..";
    const std::vector<std::string> looks = {
        std::string(40, 'F'),
        std::string(40, '.'),
        "..csssd" + std::string(11, 's') + "dddd" + std::string(16, 'n') + "..",
        empty_map_row,
        empty_map_row,
        empty_map_row,
        empty_map_row,
        std::string(40, '.'),
        ".......fffffffff......fffffffff.........",
        "..fffffssSSssSSddSS...ssSSssSSddSS......",
        "..fffffssSSssSSssSS...ssSSssSSssSS......",
        "..fffffssSSssSSddDD...ssSSssSSnnNN......",
        "..fffffddDDnnNNnnNN...nnNNnnNNnnNN......",
        "..fffffnnNNnnNNnnNN...nnNNnnNNnnNN......",
        std::string(40, '.'),
        std::string(40, 'F'),
    };
    EXPECT_EQ(frame_text_lines(frame), text);
    EXPECT_EQ(frame_look_lines(frame), looks);
    EXPECT_FALSE(frame.cursor_shown);
}

TEST(ScreenPictures, TheFullViewInHexWithTheGoToPromptOpen) {
    screen_fixture f(TWENTY, SIXTEEN, 16, 40);
    f.state.view = VIEW_FULL;
    f.state.mode = MODE_HEX;
    f.state.top_offset = 6;
    f.state.prompt = {prompt_kind::go_to, "0x1"};
    const screen_frame frame = f.compose();
    const std::vector<std::string> text = {
        "  bivisor: a.bin vs. b.bin      0x0006  ", "                                        ",
        "        a.bin          b.bin            ", "  0x06 4748494a4b4c   4748494a4b4c      ",
        "  0x0c 4d4e4f505152   4d4e4f50          ", "  0x12 5354                             ",
        "  0x18                                  ", "  0x1e                                  ",
        "  0x24                                  ", "  0x2a                                  ",
        "  0x30                                  ", "  0x36                                  ",
        "  0x3c                                  ", "  0x42                                  ",
        "                                        ", "  Go to offset: 0x1                     ",
    };
    const std::string no_data_row = "..fffffnnNNnnNNnnNN...nnNNnnNNnnNN......";
    const std::vector<std::string> looks = {
        std::string(40, 'F'),
        std::string(40, '.'),
        ".......fffffffff......fffffffff.........",
        "..fffffssSSssSSssSS...ssSSssSSssSS......",
        "..fffffssSSssSSddDD...ssSSssSSnnNN......",
        "..fffffddDDnnNNnnNN...nnNNnnNNnnNN......",
        no_data_row,
        no_data_row,
        no_data_row,
        no_data_row,
        no_data_row,
        no_data_row,
        no_data_row,
        no_data_row,
        std::string(40, '.'),
        std::string(40, 'F'),
    };
    EXPECT_EQ(frame_text_lines(frame), text);
    EXPECT_EQ(frame_look_lines(frame), looks);
    // The cursor shows after the prompt's text.
    EXPECT_TRUE(frame.cursor_shown);
    EXPECT_EQ(frame.cursor_row, 15);
    EXPECT_EQ(frame.cursor_col, 19);
}

TEST(ScreenPictures, TheHelpCoversTheBodyBetweenTheBars) {
    screen_fixture f(TWENTY, SIXTEEN, 16, 40);
    f.state.help = true;
    const screen_frame frame = f.compose();
    const std::vector<std::string> lines = help_lines(
        20, 16, f.state.map.cell_size, f.state.map.long_cells, 0, f.state.index->counts.regions);
    const std::vector<std::string> text = frame_text_lines(frame);
    const std::vector<std::string> looks = frame_look_lines(frame);
    EXPECT_EQ(text[0], "  bivisor: a.bin vs. b.bin      0x0000  ");
    EXPECT_EQ(text[15], "  Quit: q | Hex Mode: m | Full View: v |");
    for (const int row : {1, 14}) {
        EXPECT_EQ(text[static_cast<size_t>(row)], std::string(40, ' ')) << row;
        EXPECT_EQ(looks[static_cast<size_t>(row)], std::string(40, '.')) << row;
    }
    // Rows 2 to 13: a blank and a help line, cut or filled to 36 columns from column 2.
    for (size_t row = 2; row <= 13; ++row) {
        std::string line = " " + lines[row - 2];
        line.resize(36, ' ');
        EXPECT_EQ(text[row], "  " + line + "  ") << row;
        EXPECT_EQ(looks[row], ".." + std::string(36, 'f') + "..") << row;
    }
}

TEST(ScreenPictures, WideNamesAndALongTitleThatGoesOnBelow) {
    const utf8_locale utf8;
    screen_fixture f(TWENTY, SIXTEEN, 16, 20);
    f.a.name = "dir/ünï字.bin";
    f.b.name = "字字字字";
    const screen_frame frame = f.compose();
    const std::vector<std::string> text = frame_text_lines(frame);
    const std::vector<std::string> looks = frame_look_lines(frame);
    // "bivisor: dir/ünï字.bin vs. 字字字字" takes 35 columns: 18 on the top
    // bar, where the offset label covers all but the last wide character,
    // and the rest from column 0 below.
    EXPECT_EQ(text[0], "  bivisor:  0x0000字");
    EXPECT_EQ(looks[0], std::string(20, 'F'));
    EXPECT_EQ(text[1], ".bin vs. 字字字字   ");
    EXPECT_EQ(looks[1], std::string(17, 'F') + "...");
    // Side A's name from column 7, side B's from column 12 over its end
    // (half of a wide character left blank); both cut at the right edge.
    EXPECT_EQ(text[8], "        ünï  字字字 ");
    EXPECT_EQ(looks[8], ".......fffffffffffff");
}

TEST(ScreenPictures, TitlesStandInForTheNamesAndAMapNotBuiltYetIsLeftBlank) {
    screen_fixture f(TWENTY, SIXTEEN, 16, 40);
    f.a.title = "HEAD~1:dir/a.bin";
    f.b.title = ":b\033.bin";
    // The viewer opening aligned draws nothing of a map before its first build.
    f.state.map = cell_map{};
    const screen_frame frame = f.compose();
    const std::vector<std::string> text = frame_text_lines(frame);
    const std::vector<std::string> looks = frame_look_lines(frame);
    EXPECT_EQ(text[0].substr(0, 30), "  bivisor: HEAD~1:dir/a.bin vs");
    EXPECT_EQ(text[8], "        a.bin          :b^[.bin         ");
    EXPECT_EQ(text[9], "  0x00  A B C D E F    A B C D x F      ");
    for (int row = 2; row < 7; ++row) {
        EXPECT_EQ(looks[static_cast<size_t>(row)], std::string(40, '.')) << row;
    }
}
