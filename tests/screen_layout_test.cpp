// The screen's layout: where the bars, the map, the names row, the byte rows,
// the help panel and the prompt stand for a few screens.
#include "aligned_view.h"
#include "layout.h"

#include <gtest/gtest.h>

namespace {

struct screen_case {
    int rows;
    int cols;
    view_kind view;
    bool aligned;
    // What the user sees on that screen.
    int bottom_bar;
    int map_width;
    int map_height;
    int names_row;
    int first_byte_row;
    int end_byte_row;
    int help_last_row;
    int help_width;
    int prompt_width;
};

} // namespace

TEST(ScreenLayout, ScreensAsTheUserSeesThem) {
    const screen_case cases[] = {
        // 80 x 25: a map of 76 x 14 cells, the names on row 17, five byte
        // rows from row 18, a blank row 23 and the bottom bar on row 24.
        {25, 80, VIEW_MIXED, false, 24, 76, 14, 17, 18, 23, 22, 76, 77},
        // The full view: names on row 2 and byte rows 3 to 22.
        {25, 80, VIEW_FULL, false, 24, 76, 14, 2, 3, 23, 22, 76, 77},
        // The smallest screen, 10 columns by 16 rows: a map of 6 x 5 cells.
        {16, 10, VIEW_MIXED, false, 15, 6, 5, 8, 9, 14, 13, 6, 7},
        {16, 10, VIEW_FULL, false, 15, 6, 5, 2, 3, 14, 13, 6, 7},
        // A wide screen.
        {80, 250, VIEW_MIXED, false, 79, 246, 69, 72, 73, 78, 77, 246, 247},
        {80, 250, VIEW_FULL, false, 79, 246, 69, 2, 3, 78, 77, 246, 247},
        // The aligned view stands where the fixed view does.
        {25, 80, VIEW_MIXED, true, 24, 76, 14, 17, 18, 23, 22, 76, 77},
        {25, 80, VIEW_FULL, true, 24, 76, 14, 2, 3, 23, 22, 76, 77},
    };
    for (const screen_case &c : cases) {
        const std::string where = std::to_string(c.cols) + " x " + std::to_string(c.rows) +
                                  (c.view == VIEW_MIXED ? " mixed" : " full") +
                                  (c.aligned ? " aligned" : "");
        const screen_layout l = layout_for(c.rows, c.cols, c.view, MODE_HEX, false, 4, c.aligned);
        EXPECT_EQ(l.top_bar, 0) << where;
        EXPECT_EQ(l.title_row, 1) << where;
        EXPECT_EQ(l.title_col, 2) << where;
        EXPECT_EQ(l.title_width, c.cols - 2) << where;
        EXPECT_EQ(l.offset_end, c.cols - 2) << where;
        EXPECT_EQ(l.bottom_bar, c.bottom_bar) << where;
        EXPECT_EQ(l.bar_text_col, 2) << where;
        EXPECT_EQ(l.prompt_col, 2) << where;
        EXPECT_EQ(l.prompt_width, c.prompt_width) << where;
        EXPECT_EQ(l.map_x, 2) << where;
        EXPECT_EQ(l.map_y, 2) << where;
        EXPECT_EQ(l.map_width, c.map_width) << where;
        EXPECT_EQ(l.map_height, c.map_height) << where;
        // The mouse reaches the blank row below the map and the mixed view's names row.
        EXPECT_EQ(l.map_click_end, c.rows - 7) << where;
        EXPECT_EQ(l.names_row, c.names_row) << where;
        EXPECT_EQ(l.first_byte_row, c.first_byte_row) << where;
        EXPECT_EQ(l.end_byte_row, c.end_byte_row) << where;
        EXPECT_EQ(byte_rows_shown(l), c.end_byte_row - c.first_byte_row) << where;
        EXPECT_EQ(l.help_first_row, 2) << where;
        EXPECT_EQ(l.help_last_row, c.help_last_row) << where;
        EXPECT_EQ(l.help_col, 2) << where;
        EXPECT_EQ(l.help_width, c.help_width) << where;
        // The byte rows are those of the row rules, side B's label column in the aligned view.
        const row_layout g = layout_rows(c.cols, 4, MODE_HEX, false, c.aligned);
        EXPECT_EQ(l.row.bytes_per_row, g.bytes_per_row) << where;
        EXPECT_EQ(l.row.side_a, g.side_a) << where;
        EXPECT_EQ(l.row.side_b, g.side_b) << where;
        EXPECT_EQ(l.row.label_b, g.label_b) << where;
        EXPECT_EQ(l.row.label_b >= 0, c.aligned) << where;
    }
}

TEST(ScreenLayout, TheViewersStateGivesItsRowsAndLabels) {
    file_side a{"a", nullptr, 0x12345, nullptr};
    file_side b{"b", nullptr, 0x10, nullptr};
    viewer_state state;
    state.side_a = &a;
    state.side_b = &b;
    state.rows = 25;
    state.cols = 80;
    state.view = VIEW_FULL;
    state.mode = MODE_HEX_TEXT;
    state.grid = true;
    state.max_size = 0x12345;
    const screen_layout fixed = layout_for(state);
    EXPECT_EQ(fixed.names_row, 2);
    EXPECT_EQ(fixed.row.digits, 5);
    EXPECT_EQ(fixed.row.bytes_per_row, layout_rows(80, 5, MODE_HEX_TEXT, true).bytes_per_row);
    EXPECT_EQ(fixed.row.label_b, -1);
    // In the aligned view the labels count the larger file's offsets, not
    // the positions, of which there may be more.
    auto alignment = std::make_shared<aligned_pairing>();
    alignment->stretches = std::make_shared<const std::vector<stretch>>(
        std::vector<stretch>{{0, 0, 0, 0x123456, stretch_kind::paired}});
    state.alignment = alignment;
    state.aligned = true;
    state.max_size = 0x123456;
    const screen_layout aligned = layout_for(state);
    EXPECT_EQ(aligned.row.digits, 5);
    EXPECT_EQ(aligned.row.label_b, layout_rows(80, 5, MODE_HEX_TEXT, true, true).label_b);
    EXPECT_EQ(row_geometry(state).side_b, aligned.row.side_b);
}
