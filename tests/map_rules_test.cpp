// The pure rules of the difference map: partition, states, cursor, arrows, mouse.
#include "file_pair.h"
#include "key_event.h"
#include "viewer.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

cell_map partition(int rows, int cols, uint64_t max_size) {
    cell_map map;
    build_partition(map, cols - 4, rows - 11, max_size); // the map of a rows x cols screen
    return map;
}

// The cursor lookup as a linear scan: the smallest k that is the last cell,
// is empty, or whose successor starts above the offset.
int cursor_by_scan(const cell_map &map, uint64_t top) {
    for (int k = 0;; ++k) {
        const auto i = static_cast<size_t>(k);
        if (k == map.cell_count - 1 || map.cell_start[i + 1] == map.cell_start[i] ||
            map.cell_start[i + 1] > top) {
            return k;
        }
    }
}

// Two files with the given contents, open for reading.

std::string states_text(const task_result<std::vector<uint8_t>> &states) {
    if (!finished(states)) {
        return "stopped";
    }
    std::string s;
    for (uint8_t v : states.value) {
        s += static_cast<char>('0' + v);
    }
    return s;
}

} // namespace

TEST(Partition, MatchesTheEightyByTwentyFiveExamples) {
    struct example {
        uint64_t max_size;
        uint64_t cell_size;
        uint64_t long_cells;
        int probe;
        uint64_t probe_start;
    };
    const example examples[] = {
        {10, 0, 10, 10, 10},
        {10, 0, 10, 1063, 10},
        {0, 0, 0, 1063, 0},
        {3000, 2, 872, 872, 2616},
        {3000, 2, 872, 1063, 2998},
        {1064, 1, 0, 1063, 1063},
        {1063, 0, 1063, 1063, 1063},
        {1000000, 939, 904, 904, 849760},
        {1000000, 939, 904, 1063, 999061},
    };
    for (const example &e : examples) {
        const cell_map map = partition(25, 80, e.max_size);
        EXPECT_EQ(map.map_width, 76);
        EXPECT_EQ(map.map_height, 14);
        EXPECT_EQ(map.cell_count, 1064);
        EXPECT_EQ(map.cell_size, e.cell_size) << e.max_size;
        EXPECT_EQ(map.long_cells, e.long_cells) << e.max_size;
        EXPECT_EQ(map.cell_start[static_cast<size_t>(e.probe)], e.probe_start) << e.max_size;
    }
}

TEST(Partition, CoversTheExtentOnceWithLongCellsFirst) {
    for (const auto &[rows, cols] : {std::pair{16, 10}, std::pair{25, 80}, std::pair{30, 100}}) {
        for (uint64_t max_size :
             {0ull, 1ull, 29ull, 30ull, 31ull, 100ull, 1000000ull, 0x140000001ull}) {
            const cell_map map = partition(rows, cols, max_size);
            uint64_t next = 0;
            for (int k = 0; k < map.cell_count; ++k) {
                const auto i = static_cast<size_t>(k);
                ASSERT_EQ(map.cell_start[i], next);
                next += map.cell_size + (i < map.long_cells ? 1 : 0);
            }
            EXPECT_EQ(next, max_size);
        }
    }
}

TEST(Partition, SmallestScreen) {
    const cell_map map = partition(16, 10, 100);
    EXPECT_EQ(map.map_width, 6);
    EXPECT_EQ(map.map_height, 5);
    EXPECT_EQ(map.cell_count, 30);
    EXPECT_EQ(map.cell_size, 3u);
    EXPECT_EQ(map.long_cells, 10u);
    EXPECT_EQ(map.cell_start[9], 36u);
    EXPECT_EQ(map.cell_start[10], 40u);
    EXPECT_EQ(map.cell_start[11], 43u);
    EXPECT_EQ(map.cell_start[29], 97u);
}

TEST(Partition, ResizeExample) {
    const cell_map map = partition(30, 100, 1000000);
    EXPECT_EQ(map.map_width, 96);
    EXPECT_EQ(map.map_height, 19);
    EXPECT_EQ(map.cell_count, 1824);
    EXPECT_EQ(map.cell_size, 548u);
    EXPECT_EQ(map.long_cells, 448u);
}

TEST(CursorCell, AgreesWithTheScanOverEveryOffsetNearCellEdges) {
    for (uint64_t max_size : {0ull, 1ull, 10ull, 1063ull, 1064ull, 1065ull, 3000ull, 1000000ull}) {
        const cell_map map = partition(25, 80, max_size);
        for (int k = 0; k < map.cell_count; ++k) {
            const uint64_t s = map.cell_start[static_cast<size_t>(k)];
            for (uint64_t top : {s, s + 1, s == 0 ? 0 : s - 1}) {
                ASSERT_EQ(find_cursor_cell(map, top), cursor_by_scan(map, top))
                    << max_size << " " << top;
            }
        }
        for (uint64_t top : {max_size, max_size + 1, max_size + 5000}) {
            EXPECT_EQ(find_cursor_cell(map, top), cursor_by_scan(map, top));
        }
    }
    const cell_map ten = partition(25, 80, 10);
    EXPECT_EQ(find_cursor_cell(ten, 10), 10);
    EXPECT_EQ(find_cursor_cell(ten, 999), 10);
    EXPECT_EQ(find_cursor_cell(partition(25, 80, 0), 0), 0);
    EXPECT_EQ(find_cursor_cell(partition(25, 80, 1000000), 999077), 1063);
}

TEST(ArrowKeys, TargetCellsAtTheEdges) {
    struct arrow_case {
        int k;
        int key;
        int target;
    };
    const arrow_case cases[] = {
        {5, LEFT_KEY, 4},      {0, LEFT_KEY, 0},      {5, RIGHT_KEY, 6},  {1063, RIGHT_KEY, 1063},
        {40, UP_KEY, 0},       {100, UP_KEY, 24},     {3, DOWN_KEY, 79},  {1000, DOWN_KEY, 1063},
        {987, DOWN_KEY, 1063}, {988, DOWN_KEY, 1063}, {987, UP_KEY, 911},
    };
    for (const arrow_case &c : cases) {
        EXPECT_EQ(map_target_cell(c.k, c.key, 76, 1064), c.target) << c.k << " " << c.key;
    }
}

TEST(ArrowKeys, MoveTheOffsetToCellStarts) {
    viewer_state state;
    state.max_size = 1000000;
    build_partition(state.map, 76, 14, state.max_size);
    const auto after = [&](uint64_t top, int key) {
        state.top_offset = top;
        move_map_cursor(state, key);
        return state.top_offset;
    };
    EXPECT_EQ(after(4716, LEFT_KEY), 3760u);
    EXPECT_EQ(after(4716, RIGHT_KEY), 5640u);
    EXPECT_EQ(after(999077, RIGHT_KEY), 999061u);
    EXPECT_EQ(after(16, LEFT_KEY), 0u);

    state.max_size = 10;
    build_partition(state.map, 76, 14, state.max_size);
    EXPECT_EQ(after(10, RIGHT_KEY), 10u);
    EXPECT_EQ(after(3, DOWN_KEY), 10u);
    EXPECT_EQ(after(10, UP_KEY), 0u);
}

TEST(Mouse, ClickAreaAndViews) {
    // 80 x 25, map 76 x 14 = 1064 cells; the click area is columns 2-77, rows 2-17.
    const unsigned click = MOUSE_CLICKED;
    const unsigned twice = MOUSE_DOUBLE_CLICKED;
    struct mouse_case {
        int x, y;
        unsigned buttons;
        view_kind view;
        bool move;
        int cell;
        bool open_full;
    };
    const mouse_case cases[] = {
        {2, 2, click, VIEW_MIXED, true, 0, false},
        {77, 15, click, VIEW_MIXED, true, 1063, false},
        {46, 8, click, VIEW_MIXED, true, 500, false},
        {10, 16, click, VIEW_MIXED, false, 0, false}, // blank row below the map
        {10, 17, click, VIEW_MIXED, false, 0, false}, // names row
        {10, 16, twice, VIEW_MIXED, false, 0, true},  // opens the full view, offset unchanged
        {77, 17, twice, VIEW_MIXED, false, 0, true},
        {10, 18, twice, VIEW_MIXED, false, 0, false}, // first strip row
        {1, 5, twice, VIEW_MIXED, false, 0, false},
        {78, 5, twice, VIEW_MIXED, false, 0, false},
        {10, 1, twice, VIEW_MIXED, false, 0, false},
        {7, 2, twice, VIEW_MIXED, true, 5, true},
        {7, 2, click | twice, VIEW_MIXED, true, 5, true},
        {7, 2, click, VIEW_FULL, false, 0, false},
        {7, 2, twice, VIEW_FULL, false, 0, false},
        {7, 2, MOUSE_OTHER, VIEW_MIXED, false, 5, false},
    };
    for (const mouse_case &c : cases) {
        const mouse_action a = decide_mouse(c.x, c.y, c.buttons, c.view, 25, 80, 76, 1064);
        EXPECT_EQ(a.move, c.move) << c.x << "," << c.y;
        if (c.move) {
            EXPECT_EQ(a.cell, c.cell) << c.x << "," << c.y;
        }
        EXPECT_EQ(a.open_full, c.open_full) << c.x << "," << c.y;
    }
}

TEST(CellStates, ClassifiesRunsAsTheStreamsDeliverThem) {
    struct states_case {
        std::string a;
        std::string b;
        int cell_count;
        const char *states;
    };
    const std::string ten = "0123456789";
    const states_case cases[] = {
        {ten, ten, 12, "111111111133"},          // one byte a cell, then empty cells
        {ten, "01234", 12, "111112222233"},      // prefix
        {ten, "01x3456789", 12, "112111111133"}, // one byte differs
        {"", "", 4, "3333"},                     // nothing at all
        {ten, ten, 5, "11111"},                  // two bytes a cell
        {ten, "012", 5, "12222"},                // a cell straddles the shorter end
        {ten, "0123", 5, "11222"},               // shorter end on a cell edge
        {ten, "x123456789", 5, "21111"},         //
        {ten, "", 3, "222"},                     // 4, 3, 3 bytes
        {"", "ab", 3, "223"},                    // 1, 1, then empty
    };
    for (const states_case &c : cases) {
        for (size_t chunk : {size_t{4096}, MAP_CHUNK}) {
            file_pair files(c.a, c.b);
            const uint64_t max_size = std::max(c.a.size(), c.b.size());
            const auto count = static_cast<uint64_t>(c.cell_count);
            const auto states = compute_cell_states({files.fd_a, files.fd_b}, c.cell_count,
                                                    max_size / count, max_size % count, chunk);
            EXPECT_EQ(states_text(states), c.states) << c.a << " vs " << c.b;
        }
    }
}

TEST(CellStates, RunsLongerThanAChunk) {
    // Cells of 10000 bytes read through 4 KiB windows: a difference or an end
    // far inside a cell, and cells that straddle window edges.
    std::string a(50000, 'x');
    std::string b = a;
    b[23456] = 'y';
    std::string prefix = a.substr(0, 31000);
    {
        file_pair files(a, b);
        EXPECT_EQ(states_text(compute_cell_states({files.fd_a, files.fd_b}, 5, 10000, 0, 4096)),
                  "11211");
    }
    {
        file_pair files(a, prefix);
        EXPECT_EQ(states_text(compute_cell_states({files.fd_a, files.fd_b}, 5, 10000, 0, 4096)),
                  "11122");
    }
    {
        file_pair files(prefix, prefix);
        EXPECT_EQ(states_text(compute_cell_states({files.fd_a, files.fd_b}, 7, 4428, 4, 4096)),
                  "1111111");
    }
}

TEST(CellStates, ThreeThousandAgainstTwoThousandOnEightyByTwentyFive) {
    std::string a(3000, '\0');
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<char>(i * 7);
    }
    file_pair files(a, a.substr(0, 2000));
    const cell_map map = partition(25, 80, 3000);
    const auto states = compute_cell_states({files.fd_a, files.fd_b}, map.cell_count, map.cell_size,
                                            map.long_cells);
    ASSERT_TRUE(finished(states));
    for (size_t k = 0; k < states.value.size(); ++k) {
        ASSERT_EQ(states.value[k], k < 666 ? CELL_SAME : CELL_DIFFERENT) << k;
    }
}

TEST(CellStates, ProgressReportsOffsetsInOrderAndCanStopTheBuild) {
    std::string a(50000, 'x');
    file_pair files(a, a);
    std::vector<uint64_t> reached;
    const auto all = compute_cell_states({files.fd_a, files.fd_b}, 5, 10000, 0, 4096,
                                         [&](uint64_t at, uint64_t) {
                                             reached.push_back(at);
                                             return true;
                                         });
    EXPECT_EQ(states_text(all), "11111");
    ASSERT_FALSE(reached.empty());
    EXPECT_TRUE(std::is_sorted(reached.begin(), reached.end()));
    EXPECT_EQ(reached.back(), 50000u);
    int calls = 0;
    const auto stopped = compute_cell_states({files.fd_a, files.fd_b}, 5, 10000, 0, 4096,
                                             [&](uint64_t, uint64_t) { return ++calls < 3; });
    EXPECT_EQ(states_text(stopped), "stopped");
    EXPECT_EQ(calls, 3);
}

TEST(CellStates, ASideKnownToEndEarlierThanTheBuildSaw) {
    // 100 bytes in 5 x 5 cells of four bytes, built all the same but for
    // cells 1 and 24; then side A is known to end at 35 and side B at 72.
    cell_map map;
    build_partition(map, 5, 5, 100);
    map.cell_states.assign(25, CELL_SAME);
    map.cell_states[1] = CELL_DIFFERENT;
    map.cell_states[24] = CELL_DIFFERENT;
    const std::vector<uint8_t> now = states_now(map, {0, 35}, {0, 72});
    std::string shown;
    for (uint8_t s : now) {
        shown += static_cast<char>('0' + s);
    }
    // Cells 0-7 hold [0, 32): kept; cell 8 [32, 36) is cut for A; from cell 9
    // B alone holds the runs up to 72 (cell 17 [68, 72)); then neither.
    EXPECT_EQ(shown, "1211111122222222223333333");
    // Nothing known: the build's states stand.
    EXPECT_EQ(states_now(map, {0, 100}, {0, 100}), map.cell_states);
    // Empty cells stay without data.
    cell_map small;
    build_partition(small, 6, 5, 3);
    small.cell_states = {CELL_SAME, CELL_SAME, CELL_SAME};
    small.cell_states.resize(30, CELL_NO_DATA);
    const std::vector<uint8_t> cut = states_now(small, {0, 2}, {0, 3});
    EXPECT_EQ(cut[0], CELL_SAME);
    EXPECT_EQ(cut[2], CELL_DIFFERENT);
    EXPECT_EQ(cut[3], CELL_NO_DATA);
}

TEST(Monochrome, WhenTheLooksLoseTheirColours) {
    using enum colour_choice;
    struct colour_case {
        colour_choice colours;
        bool terminal_has_colours;
        const char *no_color;
        bool monochrome;
    };
    const colour_case cases[] = {
        {automatic, true, nullptr, false}, {automatic, true, "", false},
        {automatic, true, "1", true},      {automatic, true, "0", true}, // any text counts
        {automatic, false, nullptr, true}, {always, true, "1", false},
        {always, false, nullptr, true}, // a terminal without colours cannot show them
        {never, true, nullptr, true},      {never, false, "1", true},
    };
    for (const colour_case &c : cases) {
        EXPECT_EQ(monochrome_wanted(c.colours, c.terminal_has_colours, c.no_color), c.monochrome)
            << static_cast<int>(c.colours) << " " << c.terminal_has_colours << " "
            << (c.no_color != nullptr ? c.no_color : "unset");
    }
}

TEST(Monochrome, MapCellsCarryCharacters) {
    cell_map map;
    build_partition(map, 4, 2, 8);
    const std::vector<uint8_t> states = {CELL_SAME, CELL_DIFFERENT, CELL_NO_DATA, CELL_SAME,
                                         CELL_SAME, CELL_SAME,      CELL_SAME,    CELL_DIFFERENT};
    for (const bool mono : {false, true}) {
        screen_frame frame = blank_frame(3, 6);
        draw_map(frame, 1, 1, map, states, map.cell_start[5], mono);
        const std::vector<std::string> text = frame_text_lines(frame);
        const std::vector<std::string> looks = frame_look_lines(frame);
        EXPECT_EQ(text[1], mono ? " .# . " : "      ");
        EXPECT_EQ(text[2], mono ? " .+.# " : "      ");
        EXPECT_EQ(looks[1], ".sdns.");
        EXPECT_EQ(looks[2], ".scsd.");
    }
}

TEST(MouseRules, TheWheelScrollsRowsOrMovesOverTheMap) {
    struct wheel_case {
        int x, y;
        unsigned buttons;
        view_kind view;
        int byte_rows;
        int map_rows;
    };
    const unsigned up = MOUSE_WHEEL_UP;
    const unsigned down = MOUSE_WHEEL_DOWN;
    // 25 x 80: the map's 76 x 14 cells from (2, 2).
    const wheel_case cases[] = {
        {2, 2, down, VIEW_MIXED, 0, 1},           {77, 15, up, VIEW_MIXED, 0, -1},
        {40, 16, down, VIEW_MIXED, 3, 0}, // the blank row below the map
        {40, 20, up, VIEW_MIXED, -3, 0},  // the byte rows
        {1, 5, down, VIEW_MIXED, 3, 0},   // left of the map
        {78, 5, down, VIEW_MIXED, 3, 0},  // right of it
        {40, 0, up, VIEW_MIXED, -3, 0},   // the top bar
        {40, 5, down, VIEW_FULL, 3, 0},           {40, 5, up, VIEW_FULL, -3, 0},
        {40, 5, MOUSE_CLICKED, VIEW_MIXED, 0, 0}, {40, 5, MOUSE_OTHER, VIEW_FULL, 0, 0},
    };
    for (const wheel_case &c : cases) {
        const wheel_action a = decide_wheel(c.x, c.y, c.buttons, c.view, 25, 80, 14);
        EXPECT_EQ(a.byte_rows, c.byte_rows) << c.x << "," << c.y << " " << c.buttons;
        EXPECT_EQ(a.map_rows, c.map_rows) << c.x << "," << c.y << " " << c.buttons;
    }
    // A shorter map (the values panel below it) ends the area over it sooner.
    EXPECT_EQ(decide_wheel(40, 8, down, VIEW_MIXED, 25, 80, 7).byte_rows, 0);
    EXPECT_EQ(decide_wheel(40, 8, down, VIEW_MIXED, 25, 80, 6).byte_rows, 3);
}
