// Inputs that will not hold still: streams too long to copy, files that grow,
// shrink or are replaced while bivisor reads them, and long work that goes on
// through resizes and keys typed ahead.
#include "fixtures.h"
#include "term_session.h"

#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <sys/mount.h>
#include <sys/statvfs.h>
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
