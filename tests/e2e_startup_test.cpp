// Start-up as a user meets it: arguments, files that cannot be opened, statuses.
#include "fixtures.h"
#include "term_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Startup, NoArgumentPrintsVersionAndUsage) {
    const run_result r = run_plain({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "bivisor v1.0.4\n\nArguments missing.\nUsage:\n  bivisor file1 [file2]\n");
    EXPECT_EQ(r.err, "");
}

TEST(Startup, FilesThatCannotBeOpened) {
    temp_dir dir;
    const std::string good = dir.file("good.bin", "abc");
    const std::string missing = dir.path("missing.bin");
    const std::string locked = dir.file("locked.bin", "abc");
    chmod(locked.c_str(), 0);
    const bool root = geteuid() == 0; // root reads files whatever their mode
    struct open_case {
        std::vector<std::string> args;
        std::string out;
    };
    std::vector<open_case> cases = {
        {{missing, good}, "Failed to open file \"" + missing + "\".\n"},
        {{missing, dir.path("also-missing")}, "Failed to open file \"" + missing + "\".\n"},
        {{good, missing}, "Failed to open file \"" + missing + "\".\n"},
        {{missing}, "Failed to open file \"" + missing + "\".\n"},
        {{""}, "Failed to open file \"\".\n"},
        {{good, ""}, "Failed to open file \"\".\n"},
        {{dir.root(), good}, "Failed to open file \"" + dir.root() + "\".\n"},
        {{good, dir.root()}, "Failed to open file \"" + dir.root() + "\".\n"},
        {{dir.path("100%s%n.bin")}, "Failed to open file \"" + dir.path("100%s%n.bin") + "\".\n"},
        {{missing, good, "third"}, "Failed to open file \"" + missing + "\".\n"},
    };
    if (!root) {
        cases.push_back({{locked, good}, "Failed to open file \"" + locked + "\".\n"});
    }
    for (const open_case &c : cases) {
        const run_result r = run_plain(c.args);
        EXPECT_EQ(r.status, 1) << c.out;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}
