// Inputs that will not hold still: streams too long to copy, files that grow,
// shrink or are replaced while bivisor reads them, and long work that goes on
// through resizes and keys typed ahead.
#include "fixtures.h"
#include "term_session.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

// A small tmpfs of its own, mounted for the test and gone with it; only
// root may make one.
class small_file_system {
  public:
    small_file_system(const std::string &where, const std::string &size) : path_(where) {
        mounted_ = mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~small_file_system() {
        if (mounted_) {
            umount(path_.c_str());
        }
    }
    small_file_system(const small_file_system &) = delete;
    small_file_system &operator=(const small_file_system &) = delete;
    bool mounted() const {
        return mounted_;
    }
    uint64_t free_bytes() const {
        struct statvfs info {};
        statvfs(path_.c_str(), &info);
        return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    }

  private:
    std::string path_;
    bool mounted_ = false;
};

constexpr uint64_t EIGHT_MIB = uint64_t{8} << 20;

} // namespace

// An endless device, or a stream longer than the room in $TMPDIR, is copied
// only while the copy leaves a tenth of a small file system free; then the
// copy stops, is removed, and the run ends with status 2, in the listing and
// the viewer alike.
TEST(StreamCopies, StopBeforeTheTemporaryFileSystemFills) {
    temp_dir dir;
    const std::string mount_point = dir.path("tmp");
    ASSERT_EQ(mkdir(mount_point.c_str(), 0700), 0);
    small_file_system fs(mount_point, "8m");
    if (!fs.mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (not root?): the copy's limit is untested";
    }
    const std::string file = dir.file("file.bin", "0123456789");
    // The program stops reading its input before the end of it.
    const sighandler_t before = signal(SIGPIPE, SIG_IGN);
    const std::string piped(9 << 20, 'p'); // more than the whole file system
    struct run_case {
        std::vector<std::string> args;
        std::string input;
        std::string shown_name;
        std::string guess;
    };
    const std::vector<run_case> cases = {
        {{"--list", "--align", "/dev/zero", file}, "", "/dev/zero", "an endless device? "},
        {{"/dev/zero", file}, "", "/dev/zero", "an endless device? "},
        {{"--list", "--align", file, "-"}, piped, "-", ""},
        {{file, "-"}, piped, "-", ""},
    };
    for (const run_case &c : cases) {
        const run_result r = run_plain(c.args, false, {"TMPDIR=" + mount_point}, c.input);
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        std::smatch m;
        const std::regex line("bivisor: (.*): (an endless device\\? )?a stream too long to copy "
                              "\\(stopped at ([0-9]+) bytes, TMPDIR has ([0-9]+) bytes free\\)\n");
        ASSERT_TRUE(std::regex_match(r.err, m, line)) << r.err;
        EXPECT_EQ(m[1].str(), c.shown_name);
        EXPECT_EQ(m[2].str(), c.guess);
        const uint64_t stopped_at = std::stoull(m[3].str());
        const uint64_t free_then = std::stoull(m[4].str());
        // What was copied and what was left free make the whole file
        // system; what was left is at least a tenth of it, and no more than
        // one more read would have taken.
        EXPECT_EQ(stopped_at + free_then, EIGHT_MIB);
        EXPECT_GE(free_then, EIGHT_MIB / 10);
        EXPECT_LT(free_then, EIGHT_MIB / 10 + (uint64_t{1} << 20));
        EXPECT_EQ(fs.free_bytes(), EIGHT_MIB); // the copy is gone
    }
    signal(SIGPIPE, before);
}

namespace {

// Sends `keys` once the bottom bar shows `busy` (the work has begun and
// shows its progress); false when it never does.
bool send_while(term_session &t, const std::string &busy, std::string_view keys,
                int timeout_ms = 20000) {
    return t.wait_until(
        [&] {
            const bool seen = t.text(t.rows() - 1, 2, static_cast<int>(busy.size())) == busy;
            if (seen) {
                t.send(keys);
            }
            return seen;
        },
        timeout_ms);
}

// The percentage on a progress bar ("Comparing... 42%"), or -1.
int shown_percent(const term_session &t, const std::string &busy) {
    const std::string bar = bottom_text(t);
    if (bar.rfind(busy, 0) != 0 || bar.size() < busy.size() + 3 || bar.back() != '%') {
        return -1;
    }
    return std::atoi(bar.c_str() + busy.size() + 1);
}

} // namespace

// Keys typed during an alignment wait for it and are then applied in order;
// the alignment is not lost to them.
TEST(TypedAhead, KeysDuringAnAlignmentWaitTheirTurn) {
    temp_dir dir;
    // 1 GiB each: the alignment takes seconds.
    const std::string a = dir.sparse("a.bin", uint64_t{1} << 30, {{5000, 'x'}});
    const std::string b = dir.sparse("b.bin", uint64_t{1} << 30);
    term_session t({a, b}, 25, 80);
    wait_first_screen(t, 60000);
    t.send("a");
    ASSERT_TRUE(send_while(t, "Aligning...", "n")) << t.row_text(24);
    // The alignment ends, then "n" goes to the one region, at A's 0x1388.
    ASSERT_TRUE(t.wait_until([&] { return shown_label(t) == " 0x1388"; }, 60000))
        << t.row_text(0) << "\n"
        << t.row_text(24);
    EXPECT_NE(bottom_text(t), "Cancelled");
    // Side B's label column: the aligned view (eight digits, both sides labelled).
    EXPECT_EQ(t.text(17, 52, 13), "b.bin aligned") << t.row_text(17);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

// Escape and "q" cancel an alignment and stay in the viewer.
TEST(TypedAhead, EscapeOrQCancelAnAlignment) {
    temp_dir dir;
    const std::string a = dir.sparse("a.bin", uint64_t{1} << 30, {{5000, 'x'}});
    const std::string b = dir.sparse("b.bin", uint64_t{1} << 30);
    for (const std::string_view key : {keys::ESCAPE, std::string_view("q")}) {
        term_session t({a, b}, 25, 80);
        wait_first_screen(t, 60000);
        t.send("a");
        ASSERT_TRUE(send_while(t, "Aligning...", key)) << t.row_text(24);
        ASSERT_TRUE(t.wait_until([&] { return bottom_text(t) == "Cancelled"; }, 5000))
            << t.row_text(24);
        EXPECT_TRUE(t.running());
        EXPECT_EQ(t.text(17, 46, 10), " b.bin    "); // the fixed view still
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// A key typed during a long find waits for it: the find ends (here finding
// nothing), and then the key is applied.
TEST(TypedAhead, KeysDuringAFindWaitTheirTurn) {
    temp_dir dir;
    term_session t({dir.sparse("a", uint64_t{6} << 30), dir.file("b", "")}, 25, 80);
    wait_first_screen(t);
    const size_t before = beep_count(t);
    t.send("/needle\r");
    ASSERT_TRUE(send_while(t, "Searching...", "v")) << t.row_text(24);
    // "v" is applied after the find: the full view, byte rows from row 3;
    // the find ran to its end and found nothing, with a beep.
    ASSERT_TRUE(t.wait_until([&] { return t.text(3, 2, 12) == "0x000000000 "; }, 60000))
        << t.row_text(3) << "\n"
        << t.row_text(24);
    EXPECT_EQ(beep_count(t), before + 1);
    EXPECT_EQ(bottom_text(t).substr(0, 5), "Quit:");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

// A resize during the first map build redraws the screen at the new size
// and the build goes on where it was; the map is then the new size's.
TEST(Resizes, TheFirstBuildGoesOnThroughAResize) {
    temp_dir dir;
    const std::string a = dir.sparse("a.bin", uint64_t{3} << 30, {{uint64_t{3} << 29, 'x'}});
    const std::string b = dir.sparse("b.bin", uint64_t{3} << 30);
    term_session t({a, b}, 25, 80);
    int before = -1;
    ASSERT_TRUE(t.wait_until(
        [&] {
            before = shown_percent(t, "Comparing...");
            return before >= 20 && before < 70;
        },
        60000))
        << t.row_text(24);
    t.resize(30, 100);
    // Drawn at the new size, and not begun again: the progress goes on from
    // where it was, unless the build has ended meanwhile.
    const auto ended = [&] { return t.text(29, 2, 5) == "Quit:"; };
    ASSERT_TRUE(
        t.wait_until([&] { return shown_percent(t, "Comparing...") >= 0 || ended(); }, 5000))
        << t.row_text(29);
    if (!ended()) {
        EXPECT_GE(shown_percent(t, "Comparing..."), before) << t.row_text(29);
    }
    wait_first_screen(t, 60000);
    // The map of a 100 x 30 screen: 96 cells a row, 19 rows, the first 1344
    // of 1766023 bytes, the rest of 1766022; the difference at the middle
    // of the extent lies in cell 911 (row 9, column 47).
    EXPECT_EQ(t.cell(2 + 9, 2 + 47).bg, RED);
    EXPECT_EQ(t.cell(2 + 9, 2 + 46).bg, BLUE);
    EXPECT_EQ(t.cell(2 + 9, 2 + 48).bg, BLUE);
    EXPECT_EQ(t.cell(2 + 18, 2 + 95).bg, BLUE);
    EXPECT_EQ(t.text(0, 100 - 9, 7), " 0x0000");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

// A resize during an alignment does not cancel it: it ends in the aligned
// view at the new size.
TEST(Resizes, AnAlignmentGoesOnThroughAResize) {
    temp_dir dir;
    const std::string a = dir.sparse("a.bin", uint64_t{1} << 30, {{5000, 'x'}});
    const std::string b = dir.sparse("b.bin", uint64_t{1} << 30);
    term_session t({a, b}, 25, 80);
    wait_first_screen(t, 60000);
    t.send("a");
    ASSERT_TRUE(t.wait_until([&] { return t.text(24, 2, 11) == "Aligning..."; }, 20000));
    t.resize(30, 100);
    ASSERT_TRUE(t.wait_until([&] { return t.text(29, 2, 11) == "Aligning..."; }, 5000))
        << t.row_text(29);
    t.send("n");
    ASSERT_TRUE(t.wait_until([&] { return shown_label(t) == " 0x1388"; }, 60000))
        << t.row_text(0) << "\n"
        << t.row_text(29);
    EXPECT_NE(bottom_text(t), "Cancelled");
    EXPECT_EQ(t.text(0, 100 - 9, 7), " 0x1388");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

namespace {

void append_to(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

// Writes bytes over a file at an offset, keeping its size.
void overwrite(const std::string &path, uint64_t at, const std::string &bytes) {
    std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
    io.seekp(static_cast<std::streamoff>(at));
    io << bytes;
}

// The top bar's offset label as a number.
uint64_t label_value(const term_session &t) {
    const std::string row = t.row_text(0);
    const size_t at = row.rfind(" 0x");
    return at == std::string::npos ? 0 : std::stoull(row.substr(at + 3), nullptr, 16);
}

} // namespace

// A file that grows while the viewer runs: "i", "n" and End answer from
// the new sizes, over the new bytes.
TEST(ChangedFiles, AFileThatGrewIsComparedWhole) {
    temp_dir dir;
    const std::string bytes = random_bytes(100000, 7);
    const std::string a = dir.file("a.bin", bytes);
    struct key_case {
        std::string key;
        std::string said; // the bottom bar after it, when it says something
    };
    const key_case cases[] = {
        {"i", "Differ: first at 0x186a0, 1 region, 50000 bytes differ | A 100000 B 150000 bytes"},
        {"n", ""},
        {"\033[4~", ""}, // End
    };
    for (const key_case &c : cases) {
        const std::string b = dir.file("b.bin", bytes);
        term_session t({a, b}, 25, 100);
        wait_first_screen(t);
        append_to(b, random_bytes(50000, 8));
        t.press(c.key, 300);
        SCOPED_TRACE(c.key);
        if (!c.said.empty()) {
            EXPECT_EQ(bottom_text(t), c.said);
        }
        if (c.key == "n") {
            EXPECT_EQ(label_value(t), 100000u) << t.row_text(0);
        } else if (c.key != "i") {
            EXPECT_GT(label_value(t), 100000u) << t.row_text(0); // past A's end now
        }
        // The map's last cells: only B has bytes there.
        EXPECT_EQ(t.cell(14, 97).bg, RED);
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

// A rewrite that keeps the size and sets the modification time back is
// still a change.
TEST(ChangedFiles, ARewriteWithTheSameSizeAndTimeIsSeen) {
    temp_dir dir;
    const std::string bytes = random_bytes(5000, 9);
    const std::string a = dir.file("a.bin", bytes);
    const std::string b = dir.file("b.bin", bytes);
    struct stat before {};
    ASSERT_EQ(stat(b.c_str(), &before), 0);
    term_session t({a, b}, 25, 100);
    wait_first_screen(t);
    t.press("i");
    EXPECT_EQ(bottom_text(t), "Identical | A 5000 B 5000 bytes");
    overwrite(b, 100, std::string(1, static_cast<char>(bytes[100] ^ 0x20)));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
    t.press("i");
    EXPECT_EQ(bottom_text(t),
              "Differ: first at 0x64, 1 region, 1 byte differs | A 5000 B 5000 bytes");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

// A name that comes to name another file (replaced by a rename) is noticed
// at the next key, in either view; the key after that compares the new file.
TEST(ChangedFiles, AFileReplacedByARenameIsOpenedAgain) {
    temp_dir dir;
    const std::string bytes = random_bytes(5000, 10);
    const std::string a = dir.file("a.bin", bytes);
    for (const bool aligned : {false, true}) {
        SCOPED_TRACE(aligned ? "aligned" : "fixed");
        const std::string b = dir.file("b.bin", bytes);
        term_session t({a, b}, 25, 100);
        wait_first_screen(t);
        if (aligned) {
            t.press("a", 300);
            ASSERT_EQ(t.text(17, 58, 13), "b.bin aligned") << t.row_text(17);
        }
        std::string other = bytes.substr(0, 3000);
        other[10] = static_cast<char>(other[10] ^ 1);
        const std::string c = dir.file("c.bin", other);
        ASSERT_EQ(rename(c.c_str(), b.c_str()), 0);
        t.press("i");
        EXPECT_EQ(bottom_text(t), "b.bin was replaced; press any key to compare the new file");
        t.press("x", 300);
        EXPECT_EQ(bottom_text(t).substr(0, 5), "Quit:");
        t.press("i");
        EXPECT_EQ(bottom_text(t),
                  "Differ: first at 0xa, 2 regions, 2001 bytes differ | A 5000 B 3000 bytes");
        EXPECT_EQ(t.text(17, 54, 10), " b.bin    "); // the fixed view, named as before
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

namespace {

// Whether some process has the file at `path` open (read from /proc).
bool opened_by_some_process(const std::filesystem::path &path) {
    std::error_code e;
    for (const auto &process : std::filesystem::directory_iterator("/proc", e)) {
        std::error_code fe;
        for (const auto &fd : std::filesystem::directory_iterator(process.path() / "fd", fe)) {
            std::error_code le;
            if (std::filesystem::read_symlink(fd.path(), le) == path) {
                return true;
            }
        }
    }
    return false;
}

// Truncates a file to `size` bytes `delay_ms` after a process opened it (at
// most 10 s of waiting), from a thread of its own: a slow start of the
// program cannot make it open the file already short.
std::thread truncate_later(const std::string &path, uint64_t size, int delay_ms) {
    return std::thread([path, size, delay_ms] {
        const std::filesystem::path opened = std::filesystem::canonical(path);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!opened_by_some_process(opened) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
    });
}

constexpr uint64_t ONE_GIB = uint64_t{1} << 30;
constexpr uint64_t ONE_EIGHTH_GIB = uint64_t{1} << 27;

} // namespace

// A file that shrinks during a listing makes it trouble: what it printed may
// mix the file before and after.
TEST(ChangedFiles, AListingOfAFileThatShrinksIsTrouble) {
    temp_dir dir;
    const std::string a = dir.sparse("a.bin", ONE_GIB, {{5000, 'x'}});
    for (const bool align : {false, true}) {
        const std::string b = dir.sparse("b.bin", ONE_GIB);
        SCOPED_TRACE(align ? "--align" : "plain");
        std::vector<std::string> args = {"--list", a, b};
        if (align) {
            args.insert(args.begin() + 1, "--align");
        }
        std::thread shrink = truncate_later(b, ONE_EIGHTH_GIB, 50);
        const run_result r = run_plain(args);
        shrink.join();
        EXPECT_EQ(r.err, "bivisor: " + b + ": changed while it was read\n");
        EXPECT_EQ(r.status, 2);
    }
}

// In the viewer, a file that shrinks while it is aligned is aligned again as
// it is now: no count is made of sizes from before and after.
TEST(ChangedFiles, AnAlignmentOfAFileThatShrinksIsMadeAgain) {
    temp_dir dir;
    // Random bytes, so that the alignment finds pieces all along them.
    constexpr uint64_t SIZE = uint64_t{1} << 27;
    const std::string bytes = random_bytes(SIZE, 11);
    const std::string a = dir.file("a.bin", bytes);
    const std::string b = dir.file("b.bin", bytes);
    term_session t({a, b}, 25, 120);
    wait_first_screen(t, 60000);
    t.send("a");
    ASSERT_TRUE(t.wait_until([&] { return shown_percent(t, "Aligning...") >= 20; }, 30000))
        << t.row_text(24);
    ASSERT_EQ(truncate(b.c_str(), static_cast<off_t>(SIZE / 4)), 0);
    ASSERT_TRUE(t.wait_until(
        [&] { return t.row_text(17).find("b.bin aligned") != std::string::npos; }, 120000))
        << t.row_text(17);
    t.press("i");
    const std::string said = bottom_text(t);
    EXPECT_NE(said.find("| A 134217728 B 33554432"), std::string::npos) << said;
    // Every count stays within the larger file.
    const std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(said.begin(), said.end(), number);
         it != std::sregex_iterator(); ++it) {
        EXPECT_LE(std::stoull(it->str()), SIZE) << said;
    }
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}
