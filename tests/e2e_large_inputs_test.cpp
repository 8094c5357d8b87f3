// Inputs beyond the ordinary: files past 4 GiB, pipes and FIFOs, long map builds.
#include "fixtures.h"
#include "term_session.h"
#include "viewer.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint64_t FIVE_GIB = uint64_t{5} << 30;

bool empty_directory(const std::string &path) {
    return std::filesystem::is_empty(path);
}

uint64_t bytes_read_by(int pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    return 0;
}

} // namespace

TEST(LargeFiles, FiveGibibytesWithADifferencePastFourGibibytes) {
    temp_dir dir;
    const uint64_t at = (uint64_t{9} << 29) + 12345; // 4.5 GiB and a bit
    const std::string a = dir.sparse("a", FIVE_GIB);
    const std::string b = dir.sparse("b", FIVE_GIB, {{at, 'x'}});
    term_session t({a, b}, 25, 80);
    wait_first_screen(t, 60000);

    cell_map map;
    build_partition(map, 76, 14, FIVE_GIB); // an 80 x 25 screen's map
    const int k = find_cursor_cell(map, at);
    const int row = 2 + k / map.map_width;
    const int col = 2 + k % map.map_width;
    EXPECT_EQ(t.cell(row, col).bg, RED);
    EXPECT_EQ(t.cell(row, col - 1).bg, BLUE);
    EXPECT_EQ(t.cell(row, col + 1).bg, BLUE);

    // A double click opens the full view at the cell's start, nine hex digits long.
    t.double_click(row, col);
    t.settle(400);
    const uint64_t start = map.cell_start[static_cast<size_t>(k)];
    const std::string label = offset_label(start);
    EXPECT_EQ(label.size(), 12u);
    EXPECT_EQ(t.text(0, 80 - 2 - 12, 12), label);
    char row_label[32];
    snprintf(row_label, sizeof row_label, "0x%09llx ", static_cast<unsigned long long>(start));
    EXPECT_EQ(t.text(3, 2, 12), row_label);

    // The last cell, then a row down: 15 bytes a row, all nine digits in the labels.
    t.press("v");
    t.click(15, 77);
    t.settle(400);
    const uint64_t last_start = map.cell_start.back();
    EXPECT_EQ(t.text(0, 80 - 2 - 12, 12), offset_label(last_start));
    t.press(keys::PAGE_DOWN);
    EXPECT_EQ(t.text(0, 80 - 2 - 12, 12), offset_label(last_start + 15));
    snprintf(row_label, sizeof row_label, "0x%09llx ",
             static_cast<unsigned long long>(last_start + 30));
    EXPECT_EQ(t.text(19, 2, 12), row_label);
}

TEST(Pipes, FifoAndPipeAreReadOnceIntoAPrivateCopy) {
    temp_dir dir;
    temp_dir tmp;
    const std::string file = dir.file("file.bin", "0123456789");
    const std::string fifo = dir.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << "01234X6789abc";
    });
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    fcntl(fds[0], F_SETFD, 0); // the program inherits the read end only
    const std::string piped = "/dev/fd/" + std::to_string(fds[0]);
    ASSERT_EQ(write(fds[1], "0123", 4), 4);
    close(fds[1]);
    {
        term_session t({fifo, piped}, 25, 80, "screen-256color", {"TMPDIR=" + tmp.root()});
        close(fds[0]);
        wait_first_screen(t);
        writer.join();
        t.press("v");
        EXPECT_EQ(t.text(3, 6, 26), " 0 1 2 3 4 X 6 7 8 9 a b c");
        EXPECT_EQ(t.text(3, 43, 10), " 0 1 2 3  ");
        EXPECT_EQ(t.cell(3, 43 + 8).bg, CYAN);
        EXPECT_EQ(t.cell(3, 6 + 10).bg, RED);
        EXPECT_TRUE(empty_directory(tmp.root())); // unlinked as soon as made
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
    // Named once, a FIFO is read once and both sides show the copy.
    std::thread writer2([&] {
        std::ofstream out(fifo, std::ios::binary);
        out << "same";
    });
    {
        term_session t({fifo}, 25, 80, "screen-256color", {"TMPDIR=" + tmp.root()});
        wait_first_screen(t);
        writer2.join();
        EXPECT_EQ(t.text(18, 6, 8), " s a m e");
        EXPECT_EQ(t.text(18, 43, 8), " s a m e");
        EXPECT_EQ(t.cell(18, 43).bg, BLUE);
        t.resize(10, 80); // too small: the process ends from inside the viewer
        EXPECT_EQ(t.wait_exit(), 1);
    }
    EXPECT_TRUE(empty_directory(tmp.root()));
    (void)file;
}

TEST(LongBuilds, ShowProgressAndLeaveAtOnceOnQ) {
    temp_dir dir;
    const std::string a = dir.sparse("a", FIVE_GIB);
    const std::string b = dir.sparse("b", FIVE_GIB);
    term_session t({a, b}, 25, 80);
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 12) == "Comparing..."; }, 5000))
        << t.row_text(24);
    EXPECT_EQ(t.cell(24, 2).bg, WHITE);
    t.send("q");
    EXPECT_EQ(t.wait_exit(1000), 0);
    EXPECT_TRUE(terminal_restored(t));
}

TEST(LongBuilds, KeysTypedDuringABuildApplyAfterIt) {
    temp_dir dir;
    const std::string a = dir.sparse("a", uint64_t{4} << 30);
    const std::string b = dir.sparse("b", uint64_t{4} << 30);
    term_session t({a, b}, 25, 80);
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 12) == "Comparing..."; }, 5000));
    t.send("vm");
    t.send(keys::DOWN);
    wait_first_screen(t, 60000);
    EXPECT_EQ(t.text(24, 2, 60), "Quit: q | ASCII Mode: m | Mixed View: v | Arrow Keys to Move");
    EXPECT_EQ(t.text(0, 80 - 2 - 7, 7), " 0x000f");
}

TEST(LongBuilds, KeysTypedDuringABuildReachThePromptsAndTheHelpTheyOpen) {
    temp_dir dir;
    std::vector<std::pair<uint64_t, char>> text;
    const auto put = [&](uint64_t at, std::string_view s) {
        for (const char c : s) {
            text.emplace_back(at++, c);
        }
    };
    put(0x2000, "a[b]c");
    put(0x3000, "equal");
    const std::string a = dir.sparse("a", uint64_t{4} << 30, text);
    const std::string b = dir.sparse("b", uint64_t{4} << 30);
    term_session t({a, b}, 25, 80);
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 12) == "Comparing..."; }, 5000));
    // The help, closed by its "q"; a find with a shift key in its text; a
    // go-to prompt left with Escape after a "q"; a find whose text holds a
    // "q"; then the full view. Typed after the build, none of them quits.
    t.send("hq/a[b]c\rgq");
    t.send(keys::ESCAPE);
    t.send("/equal\rv");
    wait_first_screen(t, 60000);
    ASSERT_TRUE(t.running());
    EXPECT_EQ(t.text(24, 2, 37), "Quit: q | Hex Mode: m | Mixed View: v");
    EXPECT_EQ(shown_label(t), " 0x3000");
    EXPECT_EQ(t.text(3, 2, 12), "0x000003000 ");
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(t.row_text(row).find("+0x"), std::string::npos) << "shifted: " << t.row_text(row);
    }
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(LongBuilds, AShiftKeyStartsTheBuildAgainAndQuitLeavesIt) {
    temp_dir dir;
    const std::string a = dir.sparse("a", uint64_t{4} << 30);
    const std::string b = dir.sparse("b", uint64_t{4} << 30);
    term_session t({a, b}, 25, 80);
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 12) == "Comparing..."; }, 5000));
    t.send("]]");
    // Nine digits, 15 bytes a row: side B's name from column 47. On a busy
    // machine the build may end before it reads the keys, and a screen
    // without the shift shows for a moment before the build that follows.
    EXPECT_TRUE(t.wait_until(
        [&] { return t.text(24, 2, 5) == "Quit:" && t.text(17, 47, 10) == " b +0x2   "; }, 120000))
        << t.row_text(17) << "\n"
        << t.row_text(24);
    // Undoing the shift builds again, with its progress, and "q" leaves at once.
    t.send("=");
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 12) == "Comparing..."; }, 5000));
    t.send("q");
    EXPECT_EQ(t.wait_exit(1000), 0);
    EXPECT_TRUE(terminal_restored(t));
}

TEST(Resize, ABurstOfResizesBuildsTheMapOnce) {
    temp_dir dir;
    const uint64_t size = uint64_t{64} << 20;
    const std::string a = dir.sparse("a", size);
    const std::string b = dir.sparse("b", size);
    term_session t({a, b}, 25, 80);
    wait_first_screen(t);
    // A file that changed since the pass (here only its modification time)
    // makes the next resize compare the files again, once for the burst.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
    const uint64_t before = bytes_read_by(t.pid());
    for (int cols = 81; cols <= 90; ++cols) {
        t.resize(25, cols);
    }
    ASSERT_TRUE(t.wait_until([&] { return t.cell(24, 89).bg == WHITE; }));
    t.settle(300);
    const uint64_t read = bytes_read_by(t.pid()) - before;
    EXPECT_GE(read, 2 * size);
    EXPECT_LT(read, 4 * size) << "more than one build";
}

TEST(Devices, CharacterDevicesAreCopiedLikePipes) {
    temp_dir dir;
    temp_dir tmp;
    const std::string b = dir.file("b.bin", "abc");
    // An endless device fills the copy's disk (here a disk full after
    // 4 MiB) and ends with the copy's failure and its reason.
    std::vector<std::string> env = fault_environment("bivisor-:4194304:0:enospc");
    env.push_back("TMPDIR=" + tmp.root());
    const run_result full = run_plain({"/dev/zero", b}, false, env);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.out, "Failed to open file \"/dev/zero\".\n");
    EXPECT_EQ(full.err, "bivisor: /dev/zero: No space left on device\n");
    {
        term_session t({"-c", "exec \"$0\" - \"$1\" < /dev/urandom", bivisor_path(), b}, 25, 80,
                       "screen-256color", env, "/bin/sh");
        EXPECT_EQ(t.wait_exit(), 1);
        EXPECT_NE(t.output().find("Failed to open file \"-\"."), std::string::npos) << t.output();
        EXPECT_NE(t.output().find("bivisor: -: No space left on device"), std::string::npos);
    }
    EXPECT_TRUE(empty_directory(tmp.root()));

    // A slow endless device: the copy shows how far it has come, and Ctrl-C
    // ends it with the progress line gone and the terminal as it was.
    env = fault_environment("zero:2000:65536:slow");
    env.push_back("TMPDIR=" + tmp.root());
    term_session t({"/dev/zero", b}, 25, 80, "screen-256color", env);
    ASSERT_TRUE(
        t.wait_until([&] { return t.output().find("Reading /dev/zero: ") != std::string::npos; }));
    ASSERT_TRUE(t.wait_until([&] { return t.row_text(0).find(" MiB") != std::string::npos; }))
        << t.row_text(0);
    t.send(keys::CTRL_C);
    EXPECT_EQ(t.wait_exit(), 128 + SIGINT);
    t.settle();
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(t.row_text(row).find("Reading"), std::string::npos) << t.row_text(row);
    }
    EXPECT_TRUE(terminal_restored(t));
    EXPECT_TRUE(empty_directory(tmp.root()));

    // /dev/null (git's side of an added or deleted file) is an empty side.
    term_session n({"/dev/null", b}, 25, 80);
    wait_first_screen(n);
    EXPECT_EQ(n.text(0, 2, 23 + static_cast<int>(b.size())), "bivisor: /dev/null vs. " + b);
    EXPECT_EQ(n.text(17, 6, 6), " null ");
    EXPECT_EQ(n.text(18, 6, 6), "      ");
    EXPECT_EQ(n.text(18, 43, 6), " a b c");
    EXPECT_EQ(n.cell(18, 43).bg, RED);
    n.press("i");
    EXPECT_EQ(bottom_text(n), "Differ: first at 0x0, 1 region, 3 bytes differ | A 0 B 3 bytes");
    n.send("q");
    EXPECT_EQ(n.wait_exit(), 0);
}

namespace {

// The colours of the map's cells, row by row.
std::string map_colours(const term_session &t) {
    std::string colours;
    for (int row = 2; row <= t.rows() - 10; ++row) {
        for (int col = 2; col <= t.cols() - 3; ++col) {
            colours += static_cast<char>('0' + t.cell(row, col).bg);
        }
        colours += '\n';
    }
    return colours;
}

} // namespace

TEST(Resize, AnUnchangedPairIsAnsweredFromTheIndexAtOnce) {
    temp_dir dir;
    const uint64_t quarter = uint64_t{1} << 28;
    const uint64_t size = 4 * quarter;
    const std::string a = dir.sparse("a", size, {{quarter, 'x'}, {3 * quarter + 5, 'y'}});
    const std::string b = dir.sparse("b", size);
    term_session t({a, b}, 25, 100);
    wait_first_screen(t, 60000);
    t.press("i");
    EXPECT_EQ(bottom_text(t), "Differ: first at 0x10000000, 2 regions, 2 bytes differ | A "
                              "1073741824 B 1073741824 bytes");
    // A resize: the new map at once, with no progress, reading next to nothing.
    const uint64_t before = bytes_read_by(t.pid());
    const size_t shown = t.output().size();
    t.resize(30, 90);
    ASSERT_TRUE(t.wait_until([&] { return t.cell(29, 89).bg == WHITE; }));
    t.settle(300);
    EXPECT_EQ(t.output().find("Comparing", shown), std::string::npos);
    EXPECT_LT(bytes_read_by(t.pid()) - before, uint64_t{1} << 20);
    // The same map as a whole pass at that size makes.
    {
        term_session fresh({a, b}, 30, 90);
        wait_first_screen(fresh, 60000);
        EXPECT_EQ(map_colours(t), map_colours(fresh));
    }
    t.press("n");
    EXPECT_EQ(bottom_text(t), "Region 1 of 2: 0x10000000, 1 byte");
    EXPECT_EQ(shown_label(t, 11), " 0x10000000");
    // B changes: "n" compares the files again (reading both whole, with its
    // progress if that takes a while), and then knows of the new region.
    const int fd = open(b.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, "z", 1, static_cast<off_t>(2 * quarter)), 1);
    close(fd);
    t.press("X"); // the last region's text goes (a key that only redraws)
    const uint64_t before_n = bytes_read_by(t.pid());
    t.send("n");
    ASSERT_TRUE(t.wait_until([&] { return t.text(29, 2, 7) == "Region "; }, 60000));
    EXPECT_GE(bytes_read_by(t.pid()) - before_n, 2 * size);
    EXPECT_EQ(bottom_text(t), "Region 2 of 3: 0x20000000, 1 byte");
    t.press("h");
    bool counted = false;
    for (int row = 2; row < 28; ++row) {
        counted =
            counted || t.row_text(row).find(" B 1073741824 bytes; 3 regions.") != std::string::npos;
    }
    EXPECT_TRUE(counted);
    t.send("xq");
    EXPECT_EQ(t.wait_exit(), 0);
}
