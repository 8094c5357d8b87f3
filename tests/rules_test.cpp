// The pure rules of the frame and the byte rows.
#include "help.h"
#include "key_event.h"
#include "key_table.h"
#include "viewer.h"

#include <clocale>
#include <gtest/gtest.h>
#include <set>

TEST(StatusText, NamesTheModeAndViewThatTheKeysSwitchTo) {
    EXPECT_EQ(status_text(MODE_ASCII, VIEW_MIXED),
              "Quit: q | Hex Mode: m | Full View: v | Page & Arrow Keys to Move");
    EXPECT_EQ(status_text(MODE_HEX, VIEW_MIXED),
              "Quit: q | ASCII Mode: m | Full View: v | Page & Arrow Keys to Move");
    EXPECT_EQ(status_text(MODE_ASCII, VIEW_FULL),
              "Quit: q | Hex Mode: m | Mixed View: v | Arrow Keys to Move");
    EXPECT_EQ(status_text(MODE_HEX, VIEW_FULL),
              "Quit: q | ASCII Mode: m | Mixed View: v | Arrow Keys to Move");
}

TEST(OffsetLabel, PadsToFourLowerCaseDigitsAndGrowsBeyond) {
    EXPECT_EQ(offset_label(0), " 0x0000");
    EXPECT_EQ(offset_label(0xabc), " 0x0abc");
    EXPECT_EQ(offset_label(0x12345), " 0x12345");
    EXPECT_EQ(offset_label(0xffffffff), " 0xffffffff");
    EXPECT_EQ(offset_label(0x140000000), " 0x140000000"); // past 4 GiB: every digit shown
}

struct geometry_case {
    int cols;
    uint64_t max_size;
    int digits;
    int column_units;
};

TEST(RowGeometry, FitsTheRowsToWidthAndExtent) {
    const geometry_case cases[] = {
        {80, 0, 1, 18},          {80, 15, 1, 18},
        {80, 16, 2, 17},         {80, 4660, 4, 17},
        {80, 0xfffff, 5, 17},    {80, 0x100000, 6, 16},
        {80, 0xffffffff, 8, 16}, {80, 0x140000000, 9, 16},
        {16, 5, 1, 2},           {19, 5, 1, 2},
        {12, 5, 1, 1},           {15, 5, 1, 1},
        {10, 5, 1, 0},           {10, 0x1000, 4, -0},
        {10, 0xffffff, 6, -0},   {10, 0xffffffff, 8, -1},
        {250, 4660, 4, 59},
    };
    for (const geometry_case &c : cases) {
        const row_layout g = row_geometry(c.cols, c.max_size);
        EXPECT_EQ(g.digits, c.digits) << c.cols << " " << c.max_size;
        EXPECT_EQ(g.column_units, c.column_units) << c.cols << " " << c.max_size;
        EXPECT_EQ(g.bytes_per_row, c.column_units - 1);
    }
}

TEST(RowGeometry, PlacesBothSidesAsTheEightyColumnLayoutsShow) {
    const row_layout four = row_geometry(80, 4660);
    EXPECT_EQ(side_a_column(four), 9);
    EXPECT_EQ(side_b_column(four), 44);
    const row_layout eight = row_geometry(80, 0xffffffff);
    EXPECT_EQ(side_a_column(eight), 13);
    EXPECT_EQ(side_b_column(eight), 46);
    const row_layout one = row_geometry(80, 10);
    EXPECT_EQ(side_a_column(one), 6);
    EXPECT_EQ(side_b_column(one), 43);
}

TEST(ScrollRowDown, StopsWhileTheTopRowHoldsTwoBytes) {
    struct walk {
        uint64_t max_size;
        uint64_t last;
    };
    // From 0 with 17 column units (16 bytes a row), scrolling down until it stops.
    for (const walk w :
         {walk{100, 96}, walk{98, 96}, walk{97, 80}, walk{17, 0}, walk{18, 16}, walk{0, 0}}) {
        uint64_t top = 0;
        for (int i = 0; i < 20; ++i) {
            top = scroll_row_down(top, 17, w.max_size);
        }
        EXPECT_EQ(top, w.last) << "max_size " << w.max_size;
    }
    EXPECT_EQ(scroll_row_down(80, 17, 100), 96u);
    EXPECT_EQ(scroll_row_down(40, 17, 100), 56u); // the phase of an unaligned offset is kept
    EXPECT_EQ(scroll_row_down(0xfffffffffffffff0ull, 17, UINT64_MAX), 0xfffffffffffffff0ull);
}

TEST(ScrollRowUp, StepsBackOrStopsAtZero) {
    const std::pair<uint64_t, uint64_t> cases[] = {{96, 80}, {17, 1},  {16, 0}, {15, 0}, {5, 0},
                                                   {0, 0},   {40, 24}, {24, 8}, {8, 0}};
    for (const auto &[from, to] : cases) {
        EXPECT_EQ(scroll_row_up(from, 17), to) << from;
    }
}

TEST(ScrollRows, NarrowScreensNeverMove) {
    for (int units : {1, 0, -1}) {
        EXPECT_EQ(scroll_row_up(50, units), 50u);
        EXPECT_EQ(scroll_row_down(50, units, 1000), 50u);
        EXPECT_EQ(scroll_row_down(0, units, 1000), 0u);
    }
}

TEST(ByteCell, TextByModeAndColourBySide) {
    struct text_case {
        uint8_t value;
        const char *ascii;
        const char *hex;
    };
    for (const text_case c :
         {text_case{0x41, " A", "41"}, text_case{0x20, "  ", "20"}, text_case{0x2e, " .", "2e"},
          text_case{0x0a, " .", "0a"}, text_case{0x7e, " ~", "7e"}, text_case{0x7f, " .", "7f"},
          text_case{0x80, " .", "80"}, text_case{0xff, " .", "ff"}}) {
        EXPECT_STREQ(make_byte_cell(true, c.value, true, c.value, MODE_ASCII).text, c.ascii);
        EXPECT_STREQ(make_byte_cell(true, c.value, true, c.value, MODE_HEX).text, c.hex);
        EXPECT_STREQ(make_byte_cell(true, c.value, true, c.value, 7).text, c.hex);
    }
    EXPECT_EQ(make_byte_cell(true, 1, true, 1, MODE_ASCII).pair, PAIR_SAME);
    EXPECT_EQ(make_byte_cell(true, 1, true, 2, MODE_ASCII).pair, PAIR_DIFFERENT);
    EXPECT_EQ(make_byte_cell(true, 1, false, 0, MODE_HEX).pair, PAIR_DIFFERENT);
    for (bool other : {true, false}) {
        const byte_cell absent = make_byte_cell(false, 0x41, other, 0x41, MODE_HEX);
        EXPECT_STREQ(absent.text, "  ");
        EXPECT_EQ(absent.pair, PAIR_NO_DATA);
    }
}

TEST(RowLabel, PadsToTheDigitsAndNeverCuts) {
    EXPECT_EQ(row_label(0, 1), "0x0 ");
    EXPECT_EQ(row_label(0x20, 4), "0x0020 ");
    EXPECT_EQ(row_label(0x100, 2), "0x100 ");
    EXPECT_EQ(row_label(0xabcdef, 8), "0x00abcdef ");
    EXPECT_EQ(row_label(0x13ffffffc, 9), "0x13ffffffc ");
    EXPECT_EQ(row_label(UINT64_MAX, 1), "0xffffffffffffffff ");
}

TEST(BaseName, TakesThePartAfterTheLastSlashOrBackslash) {
    const std::pair<const char *, const char *> cases[] = {
        {"dir/sub/a.bin", "a.bin"},
        {"dir\\b.bin", "b.bin"},
        {"c.bin", "c.bin"},
        {"C:d.bin", "C:d.bin"},
        {"dir/", ""},
        {"a\\b/c\\d", "d"},
        {"/", ""},
        {"", ""},
    };
    for (const auto &[name, base] : cases) {
        EXPECT_EQ(base_name(name), base) << name;
    }
}

TEST(DisplayName, CharactersAsTypedOtherBytesEscaped) {
    struct name_case {
        const char *locale;
        std::string name;
        std::string shown;
    };
    const name_case cases[] = {
        {"C.UTF-8", "caf\xc3\xa9.bin", "caf\xc3\xa9.bin"},
        {"C.UTF-8", "\xe5\xae\xbd.bin", "\xe5\xae\xbd.bin"}, // a wide character
        {"C.UTF-8", "bad\xff\xfe", "bad\\xff\\xfe"},         // not UTF-8
        {"C.UTF-8", "cut\xc3", "cut\\xc3"},                  // a character cut short
        {"C.UTF-8", "c1\xc2\x85", "c1\\xc2\\x85"},           // a C1 control character
        {"C.UTF-8", "e\xcc\x81", "e\xcc\x81"},               // a combining mark on e
        {"C.UTF-8", "\xcc\x81x", "\\xcc\\x81x"},             // a mark on nothing
        {"C.UTF-8", "a\nb\x7f", "a^Jb^?"},                   // control characters
        {"C.UTF-8", "\033[31mred", "^[[31mred"},
        {"C.UTF-8",
         "\x9b"
         "31m\x9d",
         "\\x9b31m\\x9d"}, // raw C1 bytes
        {"C.UTF-8",
         "\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"}, // C1 as a character
        {"C",
         "\x9b"
         "31m",
         "\\x9b31m"},
        {"C", "caf\xc3\xa9", "caf\\xc3\\xa9"}, // no multibyte locale
        {"C", "100%s%n", "100%s%n"},
    };
    for (const name_case &c : cases) {
        ASSERT_NE(setlocale(LC_CTYPE, c.locale), nullptr) << c.locale;
        EXPECT_EQ(display_name(c.name), c.shown) << c.locale << " " << c.name;
    }
    setlocale(LC_CTYPE, "C");
}

TEST(CutToColumns, TheLongestStartThatFitsNeverHalfACharacter) {
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    struct cut_case {
        std::string shown;
        int columns;
        std::string kept;
    };
    const cut_case cases[] = {
        {"router-fw.bin", 20, "router-fw.bin"},
        {"router-fw.bin", 6, "router"},
        {"router-fw.bin", 0, ""},
        {"router-fw.bin", -5, ""},
        {"caf\xc3\xa9s", 4, "caf\xc3\xa9"},              // a character of two bytes, one column
        {"\xe5\xae\xbd\xe5\xae\xbd", 3, "\xe5\xae\xbd"}, // wide characters take two
        {"\xe5\xae\xbd\xe5\xae\xbd", 1, ""},
        {"e\xcc\x81x", 1, "e\xcc\x81"}, // a combining mark stays with its character
        {"\\xff.bin", 4, "\\xff"},
    };
    for (const cut_case &c : cases) {
        EXPECT_EQ(cut_to_columns(c.shown, c.columns), c.kept) << c.shown << " " << c.columns;
    }
    setlocale(LC_CTYPE, "C");
}

TEST(KeyTable, EveryKeyHasOneAction) {
    // A key bound twice would do what the first line says and the help would
    // also promise the second.
    std::set<int> seen;
    for (const key_entry &entry : key_table()) {
        ASSERT_FALSE(entry.bindings.empty()) << entry.keys;
        for (const key_binding &binding : entry.bindings) {
            EXPECT_TRUE(seen.insert(binding.key).second) << binding.key;
            EXPECT_EQ(action_of(binding.key), binding.action) << binding.key;
        }
    }
}

TEST(KeyTable, KeysOutsideTheTableHaveNoAction) {
    // Upper case letters, the prompt's editing keys, other keys and events
    // that are no key only redraw.
    const int keys[] = {'Q',       'M',           'H',       'X',          '\r',
                        ENTER_KEY, BACKSPACE_KEY, OTHER_KEY, RESIZE_EVENT, NO_KEY};
    for (const int key : keys) {
        EXPECT_FALSE(action_of(key).has_value()) << key;
    }
}

TEST(Help, EveryFullViewTextStandsInItsColumn) {
    // A mixed-view text as wide as its column would run into the full view's.
    const std::vector<std::string> lines = help_lines(1000, 2000, 3, 4, 0);
    const size_t full_column = lines.at(0).find("full view");
    ASSERT_NE(full_column, std::string::npos);
    for (const key_entry &h : key_table()) {
        if (*h.full == '\0') {
            continue;
        }
        bool found = false;
        for (const std::string &line : lines) {
            if (line.rfind(h.keys, 0) == 0) {
                found = true;
                EXPECT_EQ(line.find(h.full, full_column - 1), full_column) << line;
                EXPECT_EQ(line[full_column - 1], ' ') << line;
            }
        }
        EXPECT_TRUE(found) << h.keys;
    }
}
