// Read errors and failing copies, made with the read-fault library
// (harness/read_faults.cpp) and driven through the real program.
#include "fixtures.h"
#include "term_session.h"
#include "viewer.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint64_t PAIR_SIZE = 2000000;
constexpr uint64_t DIFFERENCE_AT = 1500000;
constexpr uint64_t FAULT_AT = 1200000;

// Two files of random bytes that differ only at DIFFERENCE_AT.
std::pair<std::string, std::string> random_pair(temp_dir &dir) {
    std::string bytes = random_bytes(PAIR_SIZE, 5);
    const std::string a = dir.file("a.bin", bytes);
    bytes[DIFFERENCE_AT] = static_cast<char>(bytes[DIFFERENCE_AT] ^ 0x55);
    const std::string b = dir.file("b.bin", bytes);
    return {a, b};
}

// The screen position of the map cell that holds an offset, on 25 x 80.
std::pair<int, int> cell_position(uint64_t offset) {
    cell_map map;
    build_partition(map, 76, 14, PAIR_SIZE); // an 80 x 25 screen's map
    const int k = find_cursor_cell(map, offset);
    return {2 + k / map.map_width, 2 + k % map.map_width};
}

} // namespace

TEST(ReadErrors, AFailedReadEndsThatFilesDataForTheMapTheSearchAndTheRows) {
    temp_dir dir;
    const auto [a, b] = random_pair(dir);
    // 4 KiB of the first file cannot be read, 300 KB before the difference.
    term_session t({a, b}, 25, 80, "screen-256color",
                   fault_environment("a.bin:" + std::to_string(FAULT_AT) + ":4096:eio"));
    wait_first_screen(t);
    // Before the fault both files agree; from the cell of the fault on, the
    // first file has no bytes, so every cell differs.
    const auto [fault_row, fault_col] = cell_position(FAULT_AT);
    const auto [last_row, last_col] = cell_position(PAIR_SIZE - 1);
    EXPECT_EQ(t.cell(fault_row, fault_col - 1).bg, BLUE);
    EXPECT_EQ(t.cell(fault_row, fault_col).bg, RED);
    EXPECT_EQ(t.cell(last_row, last_col).bg, RED);
    EXPECT_EQ(t.cell(last_row, last_col - 1).bg, RED);

    // "n" stops where the first file's data ends, and nowhere after it.
    t.press("n");
    // Six digits, 15 bytes a row: side A from column 11, side B from 44.
    EXPECT_EQ(shown_label(t, 9), " 0x124f80");
    EXPECT_EQ(t.text(18, 2, 9), "0x124f80 ");
    EXPECT_EQ(t.cell(18, 11).bg, CYAN); // side A: no byte
    EXPECT_EQ(t.text(18, 11, 4), "    ");
    EXPECT_EQ(t.cell(18, 44).bg, RED); // side B: a byte only it has
    const size_t before = beep_count(t);
    t.press("n");
    EXPECT_EQ(shown_label(t, 9), " 0x124f80");
    EXPECT_EQ(beep_count(t), before + 1);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ReadErrors, TheAlignedViewEndsAFailingFileWhereTheFixedViewDoes) {
    // B is A with 512 bytes put in front; A fails to deliver 4 KiB at
    // FAULT_AT, and has "NEEDLE!" of its own after that.
    temp_dir dir;
    std::string bytes = random_bytes(PAIR_SIZE, 5);
    const std::string b = dir.file("b.bin", std::string(512, '#') + bytes);
    bytes.replace(DIFFERENCE_AT, 7, "NEEDLE!");
    const std::string a = dir.file("a.bin", bytes);
    term_session t({a, b}, 25, 80, "screen-256color",
                   fault_environment("a.bin:" + std::to_string(FAULT_AT) + ":4096:eio"));
    wait_first_screen(t);
    press_align(t);
    t.press("i");
    // Every byte of B's from A's failed offset on stands against nothing.
    EXPECT_EQ(bottom_text(t), "1 piece: 800000 chg, 512 ins, 0 rem, 0 mov | A 2000000 B 2000512");
    // The rows agree with the map: A's side is empty there, B's bytes differ.
    // Six digits: A's bytes from column 11, B's label at 40, its bytes from 49.
    t.press("g1300000\r");
    EXPECT_EQ(t.text(18, 2, 9), "         ");
    EXPECT_EQ(t.text(18, 11, 4), "    ");
    EXPECT_EQ(t.cell(18, 11).bg, CYAN);
    EXPECT_EQ(t.text(18, 40, 9), "0x13d820 ");
    EXPECT_EQ(t.cell(18, 49).bg, RED);
    // Nor does find look in A's bytes there, although they would read well.
    t.press("/NEEDLE!\r");
    EXPECT_EQ(bottom_text(t), "Not found: NEEDLE!");
    // "n" stops where A's bytes end, and nowhere after.
    t.press("g0\rn");
    EXPECT_EQ(t.text(18, 40, 9), "0x125180 ");
    const size_t before = beep_count(t);
    t.press("n");
    EXPECT_EQ(t.text(18, 40, 9), "0x125180 ");
    EXPECT_EQ(beep_count(t), before + 1);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ReadErrors, ShortAndInterruptedReadsChangeNothing) {
    temp_dir dir;
    const auto [a, b] = random_pair(dir);
    const std::string range = std::string(":") + std::to_string(DIFFERENCE_AT - 40000) + ":80000:";
    term_session t({a, b}, 25, 80, "screen-256color",
                   fault_environment("a.bin" + range + "short;b.bin" + range + "eintr"));
    wait_first_screen(t);
    const auto [row, col] = cell_position(DIFFERENCE_AT);
    EXPECT_EQ(t.cell(row, col).bg, RED);
    EXPECT_EQ(t.cell(row, col - 1).bg, BLUE);
    EXPECT_EQ(t.cell(row, col + 1).bg, BLUE);
    t.send("n"); // the search through short reads takes a moment
    EXPECT_TRUE(t.wait_until([&] { return shown_label(t, 9) == " 0x16e360"; }))
        << shown_label(t, 9);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(ReadErrors, ACopyThatFailsSaysWhy) {
    temp_dir dir;
    temp_dir tmp;
    const std::string other = dir.file("other", "abc");
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    signal(SIGPIPE, SIG_IGN); // the writer outlives the program's reading
    struct copy_case {
        std::string faults;
        std::string reason;
    };
    const copy_case cases[] = {
        {"fifo:3000000:0:eio", "Input/output error"},
        {"bivisor-:1048576:0:enospc", "No space left on device"},
    };
    for (const copy_case &c : cases) {
        std::thread writer([&] {
            std::ofstream out(fifo, std::ios::binary);
            const std::string block(1 << 20, 'x');
            for (int i = 0; i < 8 && out; ++i) {
                out << block;
            }
        });
        std::vector<std::string> env = fault_environment(c.faults);
        env.push_back("TMPDIR=" + tmp.root());
        const run_result r = run_plain({fifo, other}, false, env);
        writer.join();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Failed to open file \"" + fifo + "\".\n");
        EXPECT_EQ(r.err, "bivisor: " + fifo + ": " + c.reason + "\n");
    }
}

TEST(ReadErrors, AFileSeenToFailOnceEndsThereForEveryLaterSearch) {
    // A fails to deliver 4 KiB at 1,500,000; "NEEDLE!" stands at 2,000,000
    // in A only, where A reads well again.
    temp_dir dir;
    std::string bytes = random_bytes(3000000, 8);
    const std::string b_bytes = bytes;
    bytes.replace(2000000, 7, "NEEDLE!");
    const std::string a = dir.file("a.bin", bytes);
    const std::string faults = "a.bin:1500000:4096:eio";
    const std::string end = "\033[4~";
    struct order_case {
        std::string b;     // side B's bytes
        std::string first; // the search made first, from the top
    };
    const order_case cases[] = {
        // B as long as A: the map build meets the failure.
        {b_bytes, ""},
        // B shorter: the build never reads that far; the first search does,
        // or the rows shown at the failing offset.
        {b_bytes.substr(0, 1000000), "/NEEDLE!\r"},
        {b_bytes.substr(0, 1000000), "g1500000\r"},
    };
    for (const order_case &c : cases) {
        const std::string b = dir.file("b.bin", c.b);
        term_session t({a, b}, 25, 80, "screen-256color", fault_environment(faults));
        wait_first_screen(t);
        t.press(c.first);
        // Whichever way the searches go, A ends at 0x16e360.
        t.press("g0\r/NEEDLE!\r");
        EXPECT_EQ(bottom_text(t), "Not found: NEEDLE!") << c.b.size() << c.first;
        t.press(end + "?NEEDLE!\r");
        EXPECT_EQ(bottom_text(t), "Not found: NEEDLE!") << c.b.size() << c.first;
        t.press("g0\rn");
        const std::string from_start = shown_label(t, 9);
        t.press(end + "p");
        EXPECT_EQ(shown_label(t, 9), from_start) << c.b.size() << c.first;
        if (c.b.size() == bytes.size()) {
            EXPECT_EQ(from_start, " 0x16e360");
        }
        // The map agrees: past A's end only B, if anyone, has bytes.
        cell_map map;
        build_partition(map, 76, 14, bytes.size());
        const int k = find_cursor_cell(map, bytes.size() - 1);
        EXPECT_EQ(t.cell(2 + k / 76, 2 + k % 76).bg, c.b.size() == bytes.size() ? RED : CYAN)
            << c.b.size() << c.first;
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}
