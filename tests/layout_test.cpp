// The columns of a byte row for every width, label width, mode and row width.
#include "viewer.h"

#include <gtest/gtest.h>

namespace {

// Columns one side takes for n bytes: two per byte, and in hex and text one
// more per byte and the blank column between hex and text.
int side_width(int n, bool text) {
    return text ? 3 * n + 1 : 2 * n;
}

// The most bytes per side for which the label (two blanks, "0x", the digits,
// a space), both sides three columns apart and three blank columns at the
// right fit the width: found by trying, not by the layout's formula.
int most_that_fit(int cols, int digits, bool text) {
    int n = 0;
    while (digits + 5 + side_width(n + 1, text) + 3 + side_width(n + 1, text) + 3 <= cols) {
        ++n;
    }
    return n;
}

bool power_of_two(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

} // namespace

TEST(LayoutRows, EveryWidthDigitsModeAndGrid) {
    for (int cols = 10; cols <= 300; ++cols) {
        for (int digits = 4; digits <= 16; ++digits) {
            for (const byte_mode mode : {MODE_ASCII, MODE_HEX, MODE_HEX_TEXT}) {
                for (const bool grid : {false, true}) {
                    const row_layout g = layout_rows(cols, digits, mode, grid);
                    const bool text = mode == MODE_HEX_TEXT;
                    const int fit = most_that_fit(cols, digits, text);
                    const std::string where = std::to_string(cols) + " cols, " +
                                              std::to_string(digits) + " digits, mode " +
                                              std::to_string(mode) + (grid ? ", grid" : "");
                    ASSERT_EQ(g.digits, digits) << where;
                    ASSERT_EQ(g.column_units, g.bytes_per_row + 1) << where;
                    ASSERT_EQ(g.side_a, digits + 5) << where;
                    if (grid) {
                        // The largest power of two not above what fits; none when nothing fits.
                        if (fit == 0) {
                            ASSERT_EQ(g.bytes_per_row, 0) << where;
                        } else {
                            ASSERT_TRUE(power_of_two(g.bytes_per_row)) << where;
                            ASSERT_LE(g.bytes_per_row, fit) << where;
                            ASSERT_GT(2 * g.bytes_per_row, fit) << where;
                        }
                    } else if (fit > 0) {
                        ASSERT_EQ(g.bytes_per_row, fit) << where;
                    } else {
                        // Nothing fits; the plain layout keeps its arithmetic there.
                        ASSERT_LE(g.bytes_per_row, 0) << where;
                    }
                    // Side B stands where it does when as many bytes as fit are
                    // shown, on the grid too.
                    if (fit > 0) {
                        ASSERT_EQ(g.side_b, g.side_a + side_width(fit, text) + 3) << where;
                    }
                    const int shown = std::max(g.bytes_per_row, 0);
                    if (text && fit == 0) {
                        ASSERT_EQ(g.text_a, g.side_a + 1) << where;
                    } else if (fit == 0) {
                        ASSERT_EQ(g.text_a, -1) << where;
                    } else if (text) {
                        ASSERT_EQ(g.text_a, g.side_a + 2 * shown + 1) << where;
                        ASSERT_EQ(g.text_b, g.side_b + 2 * shown + 1) << where;
                        // Side A's characters end before the gap, side B's three columns before
                        // the right edge at the latest.
                        ASSERT_LE(g.text_a + shown + 3, g.side_b) << where;
                        ASSERT_LE(g.text_b + shown + 3, cols) << where;
                    } else {
                        ASSERT_EQ(g.text_a, -1) << where;
                        ASSERT_EQ(g.text_b, -1) << where;
                        ASSERT_LE(g.side_a + 2 * shown + 3, g.side_b) << where;
                        ASSERT_LE(g.side_b + 2 * shown + 3, cols) << where;
                    }
                }
            }
        }
    }
}

TEST(LayoutRows, PlainLayoutIsTheOneWithoutTheKeys) {
    for (int cols = 10; cols <= 300; ++cols) {
        for (const uint64_t max_size : {uint64_t{0x1234}, uint64_t{0x123456}, UINT64_MAX}) {
            const row_layout plain = row_geometry(cols, max_size);
            for (const byte_mode mode : {MODE_ASCII, MODE_HEX}) {
                const row_layout g = layout_rows(cols, label_digits(max_size), mode, false);
                EXPECT_EQ(g.bytes_per_row, plain.bytes_per_row) << cols;
                EXPECT_EQ(g.column_units, plain.column_units) << cols;
                EXPECT_EQ(g.side_b, plain.side_b) << cols;
            }
            EXPECT_EQ(plain.column_units, (cols - plain.digits - 7) / 4) << cols;
            EXPECT_EQ(plain.side_b, 2 * plain.column_units + plain.digits + 6) << cols;
        }
    }
}

struct layout_case {
    int cols;
    int digits;
    byte_mode mode;
    bool grid;
    int bytes_per_row;
    int side_b;
    int text_a;
    int text_b;
};

TEST(LayoutRows, ScreensAsTheUserSeesThem) {
    const layout_case cases[] = {
        // 80 columns, six digits: 15 bytes a row, or 8 on the grid; side B stays.
        {80, 6, MODE_ASCII, false, 15, 44, -1, -1},
        {80, 6, MODE_HEX, true, 8, 44, -1, -1},
        // Four digits: 16 fit, and 16 is already a power of two.
        {80, 4, MODE_ASCII, false, 16, 44, -1, -1},
        {80, 4, MODE_ASCII, true, 16, 44, -1, -1},
        // Hex and text: ten bytes a side at 80 columns, eight on the grid.
        {80, 4, MODE_HEX_TEXT, false, 10, 43, 30, 64},
        {80, 6, MODE_HEX_TEXT, false, 10, 45, 32, 66},
        {80, 6, MODE_HEX_TEXT, true, 8, 45, 28, 62},
        // 120 and 200 columns with eight digits.
        {120, 8, MODE_ASCII, false, 25, 66, -1, -1},
        {120, 8, MODE_ASCII, true, 16, 66, -1, -1},
        {200, 8, MODE_HEX, true, 32, 106, -1, -1},
        {200, 8, MODE_HEX_TEXT, false, 29, 104, 72, 163},
        {200, 8, MODE_HEX_TEXT, true, 16, 104, 46, 137},
        // The widest screens where no byte fits, and one column more.
        {18, 4, MODE_ASCII, false, 0, 12, -1, -1},
        {19, 4, MODE_ASCII, true, 1, 14, -1, -1},
        {18, 4, MODE_ASCII, true, 0, 12, -1, -1},
        {30, 16, MODE_HEX, true, 0, 24, -1, -1},
        {31, 16, MODE_HEX, false, 1, 26, -1, -1},
        {22, 4, MODE_HEX_TEXT, false, 0, 13, 10, 14},
        {23, 4, MODE_HEX_TEXT, true, 1, 16, 12, 19},
        {34, 16, MODE_HEX_TEXT, true, 0, 25, 22, 26},
        {35, 16, MODE_HEX_TEXT, false, 1, 28, 24, 31},
        // The narrowest screen of all: nothing fits in any layout.
        {10, 16, MODE_HEX_TEXT, true, 0, 25, 22, 26},
        {10, 16, MODE_ASCII, true, 0, 16, -1, -1},
    };
    for (const layout_case &c : cases) {
        const row_layout g = layout_rows(c.cols, c.digits, c.mode, c.grid);
        const std::string where = std::to_string(c.cols) + " cols, " + std::to_string(c.digits) +
                                  " digits, mode " + std::to_string(c.mode) +
                                  (c.grid ? ", grid" : "");
        EXPECT_EQ(g.bytes_per_row, c.bytes_per_row) << where;
        EXPECT_EQ(g.side_b, c.side_b) << where;
        EXPECT_EQ(g.text_a, c.text_a) << where;
        EXPECT_EQ(g.text_b, c.text_b) << where;
    }
}

TEST(LayoutRows, LabelDigitsAndGridRowStarts) {
    EXPECT_EQ(label_digits(0), 1);
    EXPECT_EQ(label_digits(0xffff), 4);
    EXPECT_EQ(label_digits(0x10000), 5);
    EXPECT_EQ(label_digits(UINT64_MAX), 16);
    EXPECT_EQ(grid_row_start(0x1234, 8), 0x1230u);
    EXPECT_EQ(grid_row_start(0x1237, 16), 0x1230u);
    EXPECT_EQ(grid_row_start(0x1230, 16), 0x1230u);
    EXPECT_EQ(grid_row_start(UINT64_MAX, 32), UINT64_MAX - 31);
    EXPECT_EQ(grid_row_start(77, 1), 77u);
    EXPECT_EQ(grid_row_start(77, 0), 77u); // no byte fits: the offset stays
}

TEST(LayoutRows, SideBsOwnLabelInTheAlignedView) {
    // Side A's label and bytes, one blank column, side B's label and bytes,
    // three blank columns at the right: found by trying for every width.
    for (int cols = 10; cols <= 300; ++cols) {
        for (int digits = 1; digits <= 16; ++digits) {
            for (const byte_mode mode : {MODE_ASCII, MODE_HEX, MODE_HEX_TEXT}) {
                const bool text = mode == MODE_HEX_TEXT;
                int fit = 0;
                while (digits + 5 + side_width(fit + 1, text) + 1 + digits + 3 +
                           side_width(fit + 1, text) + 3 <=
                       cols) {
                    ++fit;
                }
                const row_layout g = layout_rows(cols, digits, mode, false, true);
                const std::string where = std::to_string(cols) + " cols, " +
                                          std::to_string(digits) + " digits, mode " +
                                          std::to_string(mode);
                if (fit == 0) {
                    EXPECT_LE(g.bytes_per_row, 0) << where;
                    continue;
                }
                ASSERT_EQ(g.bytes_per_row, fit) << where;
                EXPECT_EQ(g.side_a, digits + 5) << where;
                EXPECT_EQ(g.label_b, g.side_a + side_width(fit, text) + 1) << where;
                EXPECT_EQ(g.side_b, g.label_b + digits + 3) << where;
                EXPECT_LE(g.side_b + side_width(fit, text) + 3, cols) << where;
                if (text) {
                    EXPECT_EQ(g.text_b, g.side_b + 2 * fit + 1) << where;
                }
            }
        }
    }
    // 80 columns and four digits: 15 bytes, B's label at 40 and its bytes at 47.
    const row_layout g = layout_rows(80, 4, MODE_ASCII, false, true);
    EXPECT_EQ(g.bytes_per_row, 15);
    EXPECT_EQ(g.label_b, 40);
    EXPECT_EQ(g.side_b, 47);
    EXPECT_EQ(layout_rows(80, 4, MODE_ASCII, false).label_b, -1);
}
