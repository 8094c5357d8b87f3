// The command line as scripts and users meet it: --help, --version, --, -,
// and the listing with cmp's exit statuses.
#include "fixtures.h"
#include "term_session.h"
#include "viewer.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a bash command line with both outputs captured in files.
run_result run_bash(temp_dir &dir, const std::string &command) {
    const std::string out = dir.path("out.txt");
    const std::string err = dir.path("err.txt");
    const std::string line = "bash -c '" + command + "' >" + out + " 2>" + err;
    const int status = std::system(line.c_str());
    return {WEXITSTATUS(status), read_file(out), read_file(err)};
}

// The README's diff driver, with this build's bivisor.
std::string diff_driver_recipe(const std::string &program) {
    return "f() { printf \"%s\\n\" \"$1\"\n    \"" + program +
           "\" --list --align -- \"$2\" \"$5\"; [ $? -le 1 ]; }; f";
}

// A repository in dir/repo with its own identity and settings only.
struct test_repo {
    temp_dir &dir;
    std::string root = dir.root() + "/repo";

    // Runs git in the repository; its status.
    int git(const std::string &args) const {
        return std::system(
            ("mkdir -p '" + root + "' && cd '" + root + "' && export GIT_CONFIG_NOSYSTEM=1 HOME='" +
             dir.root() + "' && git -c user.name=t -c user.email=t@t -c init.defaultBranch=main " +
             args)
                .c_str());
    }

    // Writes a file of the working tree.
    void put(const std::string &name, const std::string &bytes) const {
        dir.file("repo/" + name, bytes);
    }
};

std::string git_bivisor_path() {
    const std::string program = bivisor_path();
    return program.substr(0, program.rfind('/')) + "/git-bivisor";
}

// git bivisor with `args` in a terminal, from the repository.
std::unique_ptr<term_session> start_git_bivisor(const test_repo &repo, const std::string &args) {
    return std::make_unique<term_session>(
        std::vector<std::string>{"-c", "cd \"$0\" && exec \"$1\" " + args, repo.root,
                                 git_bivisor_path()},
        25, 80, "screen-256color",
        std::vector<std::string>{"GIT_CONFIG_NOSYSTEM=1", "HOME=" + repo.dir.root()}, "/bin/sh");
}

} // namespace

TEST(CommandLine, HelpAndVersion) {
    for (const char *option : {"--help", "-h"}) {
        const run_result r = run_plain({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, r.out.find("Options")),
                  "Usage:\n  bivisor [options] [--] file1 [file2]   (one name: the file with "
                  "itself)\n");
        EXPECT_NE(r.out.find("\n  n, p "), std::string::npos); // the keys, in short
        EXPECT_EQ(r.err, "");
    }
    for (const char *option : {"--version", "-V"}) {
        const run_result r = run_plain({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "bivisor v1.0.4\n");
        EXPECT_EQ(r.err, "");
    }
    // Only as the first argument: after a name it is a name.
    const run_result late = run_plain({"/nonexistent", "--help"});
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.out, "Failed to open file \"/nonexistent\".\n");
}

TEST(CommandLine, UnknownOptionsAreRefusedWithTheUsage) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    const std::string usage =
        "Usage:\n"
        "  bivisor [options] [--] file1 [file2]   (one name: the file with itself)\n"
        "Options, in any order before the names (-- ends them):\n"
        "  -l, --list          print where the files differ, for scripts\n"
        "  -a, --align         line up insertions and removals of the whole pair first\n"
        "      --names A B     show A and B as the names of the files\n"
        "      --json          with --list: the regions as one JSON document\n"
        "      --parts         with --list: the parts of A and B where a region starts\n"
        "      --patch FORMAT  write a patch from file1 to file2: vcdiff, bps, ips\n"
        "  -o, --output FILE   with --patch: write it to FILE once complete\n"
        "      --color[=WHEN]  colours: auto (the default), always, never\n"
        "  -h, --help          this help\n"
        "  -V, --version       the version\n";
    for (const char *option : {"-x", "--lsit", "-list", "--\033[2J", "-la", "--list=1"}) {
        const run_result r = run_plain({option, a, a});
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "bivisor: unknown option " + display_name(option) + "\n" + usage);
        // Also after other options; with --list anywhere among them a wrong
        // line is trouble for the listing's caller, as its other wrong lines are.
        const run_result late = run_plain({"--align", option, a, a});
        EXPECT_EQ(late.status, 1) << option;
        EXPECT_EQ(late.err, r.err);
        for (const std::vector<std::string> &listing :
             {std::vector<std::string>{"--list", option, a, a},
              {option, "-l", a, a},
              {"--patch", "bps", option, a, a}}) {
            const run_result l = run_plain(listing);
            EXPECT_EQ(l.status, 2) << option;
            EXPECT_EQ(l.out, "");
            EXPECT_EQ(l.err, r.err);
        }
    }
    // An option short of its arguments.
    const run_result names = run_plain({"--names", "A"});
    EXPECT_EQ(names.status, 1);
    EXPECT_EQ(names.out, "");
    EXPECT_EQ(names.err, "bivisor: --names needs more arguments\n" + usage);
    // After "--" it is a name; "-" alone is standard input.
    dir.file("-x", "dash");
    term_session t({"--", "-x", a}, 25, 80, "screen-256color", {}, nullptr, dir.root());
    wait_first_screen(t);
    EXPECT_EQ(t.text(0, 2, 15), "bivisor: -x vs.");
    EXPECT_EQ(t.text(18, 6, 8), " d a s h");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(CommandLine, DoubleDashEndsOptionsAndDashIsStandardInput) {
    temp_dir dir;
    dir.file("--help", "dashes");
    // "--" first: the next argument is a file, whatever it looks like.
    term_session t({"--", "--help"}, 25, 80, "screen-256color", {}, nullptr, dir.root());
    wait_first_screen(t);
    EXPECT_EQ(t.text(0, 2, 26), "bivisor: --help vs. --help");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    const run_result none = run_plain({"--"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "bivisor v1.0.4\n\nArguments missing.\nUsage:\n  bivisor file1 [file2]\n");

    // "-" reads standard input; keys then come from the terminal.
    const std::string b = dir.file("b", "abcXef");
    term_session s({"-c", "printf abcdef | exec \"$0\" - \"$1\"", bivisor_path(), b}, 25, 80,
                   "screen-256color", {}, "/bin/sh");
    wait_first_screen(s);
    EXPECT_EQ(s.text(0, 2, 15 + static_cast<int>(b.size())), "bivisor: - vs. " + b);
    EXPECT_EQ(s.text(18, 6, 12), " a b c d e f");
    EXPECT_EQ(s.cell(18, 12).bg, RED);
    s.press("v");
    EXPECT_EQ(s.text(24, 2, 22), "Quit: q | Hex Mode: m ");
    s.send("q");
    EXPECT_EQ(s.wait_exit(), 0);
}

TEST(CommandLine, OptionsInAnyOrderAndDoubleDashAfterThem) {
    temp_dir dir;
    const std::string a = random_bytes(3000, 5);
    const std::string path_a = dir.file("a", a);
    const std::string path_b = dir.file("b", a.substr(0, 100) + "INSERTED" + a.substr(100));
    // Every spelling lists the same aligned regions.
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"--list", "--align", path_a, path_b},
                                               {"--align", "--list", path_a, path_b},
                                               {"-a", "-l", path_a, path_b},
                                               {"-l", "-a", "--", path_a, path_b}}) {
        const std::string shown = ::testing::PrintToString(args);
        const run_result r = run_plain(args);
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.out, "0x64 0 0x64 8\n") << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
    // "--" after the options, before names that look like options.
    dir.file("--align", "abc");
    dir.file("-l", "abd");
    const run_result dashes =
        run_bash(dir, "cd " + dir.root() + " && " + bivisor_path() + " --list -- --align -l");
    EXPECT_EQ(dashes.status, 1);
    EXPECT_EQ(dashes.out, "0x2 1\n");
    EXPECT_EQ(dashes.err, "");
}

TEST(CommandLine, AlignOpensTheViewerAligned) {
    temp_dir dir;
    const std::string a = random_bytes(3000, 5);
    const std::string path_a = dir.file("a", a);
    const std::string path_b = dir.file("b", a.substr(0, 100) + "INSERTED" + a.substr(100));
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"--align", path_a, path_b}, {"-a", "--", path_a, path_b}}) {
        term_session t(args, 25, 80);
        wait_first_screen(t);
        // The names row says so at once, and B's column shows its own offsets.
        EXPECT_EQ(t.text(17, 0, 60), "         a                                    b aligned     ")
            << args[0];
        t.send("g100\n");
        ASSERT_TRUE(t.wait_until([&] { return t.text(18, 2, 5) == "0x064"; })) << t.row_text(18);
        // A's byte at 0x64 stands beside B's at 0x6c, after the insertion.
        EXPECT_EQ(t.text(18, 39, 5), "0x06c");
        EXPECT_EQ(t.text(18, 9, 29), t.text(18, 46, 29));
        t.send("q");
        EXPECT_EQ(t.wait_exit(), 0);
    }
}

TEST(CommandLine, NamesSetTheTitlesShownForTheFilesOpened) {
    temp_dir dir;
    const std::string a = dir.file("a.bin", "firmware-1");
    const std::string b = dir.file("b.bin", "firmware-2");
    term_session t({"--names", "HEAD~1:fw/fw.bin", "e\033[31mvil", "--", a, b}, 25, 80);
    wait_first_screen(t);
    // The title shows both names in full, escaped like any name; the names
    // row their last parts; the bytes are those of the files given.
    EXPECT_EQ(t.row_text(0).substr(0, 44), "  bivisor: HEAD~1:fw/fw.bin vs. e^[[31mvil  ");
    EXPECT_EQ(t.text(17, 0, 58), "       fw.bin                               e^[[31mvil    ");
    EXPECT_EQ(t.text(18, 6, 20), " f i r m w a r e - 1");
    EXPECT_EQ(t.text(18, 43, 20), " f i r m w a r e - 2");
    t.send("/2\n");
    ASSERT_TRUE(t.wait_until([&] { return t.row_text(24).find("Found") != std::string::npos; }));
    EXPECT_NE(t.row_text(24).find("Found in e^[[31mvil"), std::string::npos) << t.row_text(24);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
}

TEST(List, RegionsOfKnownPairs) {
    temp_dir dir;
    const std::string base(100, 'a');
    const auto changed = [&](std::initializer_list<size_t> at) {
        std::string s = base;
        for (size_t i : at) {
            s[i] = 'b';
        }
        return s;
    };
    std::string block = base;
    for (size_t i = 40; i < 60; ++i) {
        block[i] = i % 3 == 0 ? 'a' : 'z'; // equal bytes inside the block do not split it
    }
    struct list_case {
        std::string a;
        std::string b;
        int status;
        std::string out;
    };
    const list_case cases[] = {
        {base, base, 0, ""},
        {base, changed({17}), 1, "0x11 1\n"},
        {base, changed({10, 26}), 1, "0xa 17\n"},        // 15 equal between: one region
        {base, changed({10, 27}), 1, "0xa 1\n0x1b 1\n"}, // 16 equal between: two
        {base, block, 1, "0x28 20\n"},
        {base, base.substr(0, 70), 1, "0x46 30\n"},                  // the longer file's tail
        {changed({69}), base.substr(0, 70), 1, "0x45 31\n"},         // a difference joins the tail
        {changed({53}), base.substr(0, 70), 1, "0x35 1\n0x46 30\n"}, // 16 equal between
        {"", "", 0, ""},
        {"", "abc", 1, "0x0 3\n"},
    };
    for (const list_case &c : cases) {
        const std::string a = dir.file("a", c.a);
        const std::string b = dir.file("b", c.b);
        const run_result r = run_plain({"--list", a, b});
        EXPECT_EQ(r.status, c.status) << c.out;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        const run_result l = run_plain({"-l", "-", b}, false, {}, c.a);
        if (!c.a.empty()) { // an empty pipe is /dev/null here: the same either way
            EXPECT_EQ(l.status, c.status) << "from standard input: " << c.out;
            EXPECT_EQ(l.out, c.out);
        }
    }
}

TEST(List, TroubleAndUsage) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    const std::string missing = dir.path("nosuch");
    struct trouble_case {
        std::vector<std::string> args;
        std::string err;
    };
    const trouble_case cases[] = {
        {{"--list", missing, a}, "bivisor: " + missing + ": No such file or directory\n"},
        {{"--list", a, missing}, "bivisor: " + missing + ": No such file or directory\n"},
        {{"--list", a, dir.root()}, "bivisor: " + dir.root() + ": Is a directory\n"},
    };
    for (const trouble_case &c : cases) {
        const run_result r = run_plain(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--list"}, {"--list", a}, {"--list", a, a, a}}) {
        const run_result r = run_plain(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, 7), "Usage:\n");
    }
    // The same file twice, under one name or two: the same, at once.
    EXPECT_EQ(run_plain({"--list", a, a}).status, 0);
    EXPECT_EQ(run_plain({"--list", a, dir.root() + "/./a"}).status, 0);
}

TEST(List, AReadErrorIsTrouble) {
    temp_dir dir;
    const std::string a = dir.sparse("a.bin", 3000000, {{100, 'x'}});
    const std::string b = dir.sparse("b.bin", 3000000);
    const run_result r =
        run_plain({"--list", a, b}, false, fault_environment("a.bin:2000000:4096:eio"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "0x64 1\n"); // what was found before the error stands
    EXPECT_EQ(r.err, "bivisor: " + a + ": Input/output error\n");
}

TEST(List, StreamsAndEndsQuietlyWhenItsReaderDoes) {
    temp_dir dir;
    // 1 GiB pairs with a difference every 64 KiB. Reading as far as 768 MiB
    // would meet a read error: a listing that waits for its end, or that
    // goes on after `head` has gone, ends with status 2 and a message.
    std::vector<std::pair<uint64_t, char>> every;
    for (uint64_t at = 0; at < (uint64_t{1} << 30); at += 65536) {
        every.emplace_back(at, 'x');
    }
    const std::string a = dir.sparse("a.bin", uint64_t{1} << 30);
    const std::string b = dir.sparse("b.bin", uint64_t{1} << 30, every);
    std::string env;
    for (const std::string &e : fault_environment("a.bin:805306368:4096:eio")) {
        env += e + " ";
    }
    const run_result r = run_bash(dir, env + bivisor_path() + " --list " + a + " " + b +
                                           " | head -1; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(r.out, "0x0 1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
}

TEST(List, CharacterDevicesAndPipesAreReadAsStreams) {
    temp_dir dir;
    std::string zeros(201, '\0');
    zeros[100] = '\1';
    const std::string f = dir.file("f", zeros);
    const std::string empty = dir.file("empty", "");
    const std::string tail = dir.sparse("tail.bin", 3000000);
    // A device that never ends is read until it is stopped: here by a read
    // error after a few MiB. What was sure before it is printed; it is
    // never "identical".
    struct stream_case {
        std::string command;
        std::string faults;
        int status;
        std::string out;
        std::string err;
    };
    const stream_case cases[] = {
        {"/dev/zero " + f, "zero:3000000:0:eio", 2, "0x64 1\n",
         "bivisor: /dev/zero: Input/output error\n"},
        {"/dev/zero /dev/null", "zero:3000000:0:eio", 2, "",
         "bivisor: /dev/zero: Input/output error\n"},
        {"/dev/urandom /dev/zero", "urandom:3000000:0:eio", 2, "",
         "bivisor: /dev/urandom: Input/output error\n"},
        {"- " + empty + " < /dev/urandom", "urandom:3000000:0:eio", 2, "",
         "bivisor: -: Input/output error\n"},
        // Devices that end: /dev/null is empty.
        {"/dev/null /dev/null", "", 0, "", ""},
        {"/dev/null " + empty, "", 0, "", ""},
        {f + " /dev/null", "", 1, "0x0 201\n", ""},
        {"/dev/null " + f, "", 1, "0x0 201\n", ""},
        // A file's tail past the stream's end is told by its size, unread.
        {"/dev/null " + tail, "tail.bin:1048576:0:eio", 1, "0x0 3000000\n", ""},
        {"<(head -c 300 /dev/zero) " + tail, "tail.bin:1048576:0:eio", 1, "0x12c 2999700\n", ""},
        // A pipe beside a file, and one pipe named twice (read once, to its end).
        {"- " + f + " < " + f, "", 0, "", ""},
        {"<(head -c 300 /dev/zero) " + f, "", 1, "0x64 1\n0xc9 99\n", ""},
        {f + " <(head -c 150 /dev/zero)", "", 1, "0x64 1\n0x96 51\n", ""},
        {"- - < <(head -c 5000000 /dev/zero)", "", 0, "", ""},
        {"/dev/stdin - < <(printf abc)", "", 0, "", ""},
    };
    for (const stream_case &c : cases) {
        std::string env;
        if (!c.faults.empty()) {
            for (const std::string &e : fault_environment(c.faults)) {
                env += e + " ";
            }
        }
        const run_result r =
            run_bash(dir, "timeout 20 env " + env + bivisor_path() + " --list " + c.command);
        EXPECT_EQ(r.status, c.status) << c.command;
        EXPECT_EQ(r.out, c.out) << c.command;
        EXPECT_EQ(r.err, c.err) << c.command;
    }
    // Each region goes out as it ends, while the device is still being read:
    // `head` gets its line, and the listing ends quietly once it has gone.
    const run_result r =
        run_bash(dir, "timeout 20 " + std::string(bivisor_path()) + " --list /dev/zero " + f +
                          " | head -1; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0x64 1\n");
    EXPECT_EQ(r.err, "");
}

TEST(List, RegionsThatEndBeforeAReadErrorArePrinted) {
    temp_dir dir;
    const std::string a =
        dir.sparse("a.bin", 3000000, {{500000, 'x'}, {1100000, 'x'}, {1199990, 'x'}});
    const std::string b = dir.sparse("b.bin", 3000000);
    const std::string c = dir.sparse("c.bin", 3000000, {{500000, 'x'}, {1100000, 'x'}});
    // A fails at 1,200,000: the region at 1,199,990 might go on past it.
    struct error_case {
        std::string command;
        std::string faults;
        std::string name;
    };
    const error_case cases[] = {
        {a + " " + b, "a.bin:1200000:4096:eio", a},
        {b + " " + a, "a.bin:1200000:4096:eio", a},
        // Read as a stream from a pipe, C fails somewhere after 1,200,000.
        // bivisor ends before cat has written everything, so cat's own
        // complaint about the closed pipe is not bivisor's and is dropped.
        {"- " + b + " < <(cat " + c + " 2>/dev/null)", "pipe:1200000:0:eio", "-"},
    };
    for (const error_case &e : cases) {
        std::string env;
        for (const std::string &v : fault_environment(e.faults)) {
            env += v + " ";
        }
        const run_result r = run_bash(dir, "env " + env + bivisor_path() + " --list " + e.command);
        EXPECT_EQ(r.status, 2) << e.command;
        EXPECT_EQ(r.out, "0x7a120 1\n0x10c8e0 1\n") << e.command;
        EXPECT_EQ(r.err, "bivisor: " + e.name + ": Input/output error\n") << e.command;
    }
}

TEST(List, AFailedWriteSaysSoAndAClosedPipeIsNoticedAtOnce) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    const std::string b = dir.file("b", "abd");
    const run_result full =
        run_bash(dir, std::string(bivisor_path()) + " --list " + a + " " + b + " > /dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "bivisor: write error: No space left on device\n");
    // Identical: nothing to write, nothing fails.
    const run_result same =
        run_bash(dir, std::string(bivisor_path()) + " --list " + a + " " + a + " > /dev/full");
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.err, "");

    // One difference at 0, then 4 GiB of equal bytes: once `head` has its
    // line and has gone, the listing ends quietly long before a read error
    // at 3 GiB would end it with status 2.
    const std::string big_a = dir.sparse("big_a.bin", uint64_t{4} << 30, {{0, 'x'}});
    const std::string big_b = dir.sparse("big_b.bin", uint64_t{4} << 30);
    std::string env;
    for (const std::string &e : fault_environment("big_a.bin:3221225472:4096:eio")) {
        env += e + " ";
    }
    const run_result closed = run_bash(dir, env + bivisor_path() + " --list " + big_a + " " +
                                                big_b + " | head -1; exit ${PIPESTATUS[0]}");
    EXPECT_EQ(closed.out, "0x0 1\n");
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "");
}

TEST(Git, GitBivisorShowsEachChangedFileAndAMissingSideAsEmpty) {
    temp_dir dir;
    const std::string repo = dir.root() + "/repo";
    const std::string git =
        "cd " + repo + " && git -c user.name=t -c user.email=t@t -c init.defaultBranch=main ";
    dir.file("repo/fw.bin", "firmware-1");
    ASSERT_EQ(std::system(
                  (git + "init -q && " + git + "add fw.bin && " + git + "commit -qm one >/dev/null")
                      .c_str()),
              0);
    dir.file("repo/fw.bin", "firmware-2");
    dir.file("repo/new.bin", "new");
    ASSERT_EQ(
        std::system((git + "add fw.bin new.bin && " + git + "commit -qm two >/dev/null").c_str()),
        0);
    const std::string program = std::string(bivisor_path());
    const std::string git_bivisor = program.substr(0, program.rfind('/')) + "/git-bivisor";
    term_session t({"-c", "cd \"$0\" && exec \"$1\" HEAD~1", repo, git_bivisor}, 25, 80,
                   "screen-256color", {"GIT_CONFIG_NOSYSTEM=1", "HOME=" + dir.root()}, "/bin/sh");
    // fw.bin first: the old version (a temporary file) against the new one.
    ASSERT_TRUE(t.wait_until([&] { return t.row_text(0).find(" vs. ") != std::string::npos; }))
        << t.row_text(0);
    wait_first_screen(t);
    EXPECT_EQ(t.text(0, 0, 37), "  bivisor: HEAD~1:fw.bin vs. fw.bin  ");
    EXPECT_EQ(t.text(18, 6, 20), " f i r m w a r e - 1");
    EXPECT_EQ(t.text(18, 43, 20), " f i r m w a r e - 2");
    EXPECT_EQ(t.cell(18, 43 + 18).bg, RED);
    t.send("q");
    // Then the added file, against /dev/null: an empty side.
    ASSERT_TRUE(t.wait_until([&] { return t.text(0, 2, 30) == "bivisor: /dev/null vs. new.bin"; }))
        << t.row_text(0);
    wait_first_screen(t);
    EXPECT_EQ(t.text(18, 6, 6), "      ");
    EXPECT_EQ(t.text(18, 43, 6), " n e w");
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);

    // `git diff` through a diff driver that lists the regions; it exits 0
    // unless bivisor is in trouble, since git takes any other status as failure.
    dir.file("repo/.gitattributes", "*.bin diff=bivisor\n");
    const std::string driver = diff_driver_recipe(program);
    const std::string out = dir.path("diff.txt");
    ASSERT_EQ(
        std::system((git + "-c 'diff.bivisor.command=" + driver + "' diff HEAD~1 >" + out + " 2>&1")
                        .c_str()),
        0);
    EXPECT_EQ(read_file(out), "fw.bin\n0x9 1 0x9 1\nnew.bin\n0x0 0 0x0 3\n");
}

TEST(Git, GitBivisorOpensTheViewerWhateverDiffDriversAreSetTitledByRevision) {
    temp_dir dir;
    const test_repo repo{dir};
    ASSERT_EQ(repo.git("init -q"), 0);
    for (const char *version : {"firmware-1", "firmware-2", "firmware-3"}) {
        repo.put("fw.bin", version);
        ASSERT_EQ(repo.git("add fw.bin") | repo.git("commit -qm v"), 0);
    }
    // Both recipes set: the diff driver for *.bin and bivisor as a difftool.
    repo.put(".gitattributes", "*.bin diff=bivisor\n");
    ASSERT_EQ(repo.git("config diff.bivisor.command '" + diff_driver_recipe(bivisor_path()) + "'"),
              0);
    ASSERT_EQ(repo.git("config difftool.bivisor.cmd '\"" + std::string(bivisor_path()) +
                       "\" -- \"$LOCAL\" \"$REMOTE\"'"),
              0);
    ASSERT_EQ(repo.git("config diff.other.command false"), 0); // set, though no file uses it
    const std::string out = dir.path("diff.txt");
    ASSERT_EQ(repo.git("diff HEAD~2 HEAD~1 >" + out), 0);
    EXPECT_EQ(read_file(out), "fw.bin\n0x9 1 0x9 1\n");

    struct titles_case {
        std::string args;
        std::string title;
    };
    const titles_case cases[] = {
        {"HEAD~2 HEAD~1", "bivisor: HEAD~2:fw.bin vs. HEAD~1:fw.bin"},
        {"-R HEAD~2..HEAD~1 -- fw.bin", "bivisor: HEAD~1:fw.bin vs. HEAD~2:fw.bin"},
    };
    for (const titles_case &c : cases) {
        const auto t = start_git_bivisor(repo, c.args);
        ASSERT_TRUE(t->wait_until([&] {
            return t->row_text(0).find(" vs. ") != std::string::npos;
        })) << c.args
            << ": " << t->row_text(0) << t->output();
        wait_first_screen(*t);
        EXPECT_EQ(t->text(0, 2, static_cast<int>(c.title.size()) + 2), c.title + "  ") << c.args;
        const bool reverse = c.args[0] == '-';
        EXPECT_EQ(t->text(18, 6, 20), reverse ? " f i r m w a r e - 2" : " f i r m w a r e - 1");
        EXPECT_EQ(t->text(18, 43, 20), reverse ? " f i r m w a r e - 1" : " f i r m w a r e - 2");
        t->send("q");
        EXPECT_EQ(t->wait_exit(), 0) << c.args;
    }
}

TEST(Git, NamesThatLookLikeOptionsStayNames) {
    temp_dir dir;
    const test_repo repo{dir};
    ASSERT_EQ(repo.git("init -q"), 0);
    repo.put("--help", "help-1");
    repo.put("--align", "abc");
    ASSERT_EQ(repo.git("add -- --help --align") | repo.git("commit -qm v"), 0);
    // -R puts the working tree's file first: git hands over its path as it is.
    repo.put("--help", "help-2");
    const auto t = start_git_bivisor(repo, "-R");
    ASSERT_TRUE(t->wait_until([&] { return t->row_text(0).find(" vs. ") != std::string::npos; }))
        << t->row_text(0) << t->output();
    wait_first_screen(*t);
    EXPECT_EQ(t->text(0, 2, 28), "bivisor: --help vs. :--help ");
    EXPECT_EQ(t->text(18, 6, 12), " h e l p - 2");
    EXPECT_EQ(t->text(18, 43, 12), " h e l p - 1");
    t->send("q");
    EXPECT_EQ(t->wait_exit(), 0);

    // The diff driver under `git diff -R` is handed the working tree's "--align" first.
    ASSERT_EQ(repo.git("checkout -q -- --help"), 0);
    repo.put("--align", "abX");
    repo.put(".gitattributes", "* diff=bivisor\n");
    const std::string out = dir.path("diff.txt");
    ASSERT_EQ(repo.git("-c 'diff.bivisor.command=" + diff_driver_recipe(bivisor_path()) +
                       "' diff -R >" + out + " 2>&1"),
              0)
        << read_file(out);
    EXPECT_EQ(read_file(out), "--align\n0x2 1 0x2 1\n");
}

TEST(List, AlignedRegionsOfKnownPairs) {
    temp_dir dir;
    const std::string a = random_bytes(60000, 11);
    const std::string header = random_bytes(1000, 12);
    std::string replaced = a;
    replaced.replace(20000, 3000, random_bytes(3000, 13));
    replaced[40000] = static_cast<char>(a[40000] ^ 1);
    // Members of a tar-like archive: 512-byte header, data, padding; two grow.
    const auto archive = [](std::initializer_list<size_t> sizes) {
        std::string s;
        unsigned seed = 20;
        for (size_t size : sizes) {
            std::string header_block(512, '\0');
            header_block.replace(0, 6, "member");
            std::string m = header_block + random_bytes(30000, seed++).substr(0, size);
            m.resize((m.size() + 511) / 512 * 512, '\0');
            s += m;
        }
        return s;
    };
    struct list_case {
        std::string a;
        std::string b;
        int status;
        std::string out;
    };
    const list_case cases[] = {
        {a, a, 0, ""},
        {a, header + a, 1, "0x0 0 0x0 1000\n"},    // inserted into B before A's start
        {header + a, a, 1, "0x0 1000 0x0 0\n"},    // removed from A
        {a, a + "tail", 1, "0xea60 0 0xea60 4\n"}, // B's tail
        {a, replaced, 1, "0x4e20 3000 0x4e20 3000\n0x9c40 1 0x9c40 1\n"}, // no gap
        {archive({10000, 10000, 10000}), archive({10000, 12048, 10000}), 1,
         "0x5310 0 0x5310 2048\n"}, // after the second member's 10000 bytes
        {archive({5000, 7000, 9000}), archive({6000, 7000, 9500}), 1,
         // 1000 bytes of data and 24 of padding; 500 and 12
         "0x1588 0 0x1588 1024\n0x5928 0 0x5d28 512\n"},
        {"", "", 0, ""},
        {"", "abc", 1, "0x0 0 0x0 3\n"},
        {"abc", "abd", 1, "0x2 1 0x2 1\n"},
    };
    for (const list_case &c : cases) {
        const std::string path_a = dir.file("a", c.a);
        const std::string path_b = dir.file("b", c.b);
        const run_result r = run_plain({"--list", "--align", path_a, path_b});
        EXPECT_EQ(r.status, c.status) << c.out;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(List, AlignedTroubleAndUsage) {
    temp_dir dir;
    const std::string a = dir.file("a", "abc");
    const std::string missing = dir.path("nosuch");
    const run_result r = run_plain({"--list", "--align", a, missing});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "bivisor: " + missing + ": No such file or directory\n");
    const run_result usage = run_plain({"--list", "--align", a});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err.substr(0, 7), "Usage:\n");
    EXPECT_EQ(run_plain({"--list", "--align", a, a}).status, 0);
}

TEST(List, BothListingsPrintWhatTheBytesBeforeAReadErrorDecide) {
    temp_dir dir;
    // Differences at 100 and at 1,000,000; every region that ends 16 equal
    // positions before the failing offset is printed, then the error.
    const std::string x = dir.sparse("x.bin", 3000000, {{100, 'x'}, {1000000, 'x'}});
    const std::string y = dir.sparse("y.bin", 3000000);
    struct fault_case {
        std::string faults;
        std::string fixed;
        std::string aligned;
    };
    const fault_case cases[] = {
        {"x.bin:50:4096:eio", "", ""},  // before the first difference
        {"x.bin:110:4096:eio", "", ""}, // 9 equal bytes after it: not sure yet
        {"x.bin:117:4096:eio", "0x64 1\n", "0x64 1 0x64 1\n"}, // 16 equal bytes after it
        {"x.bin:200000:4096:eio", "0x64 1\n", "0x64 1 0x64 1\n"},
        {"x.bin:2000000:4096:eio", "0x64 1\n0xf4240 1\n", "0x64 1 0x64 1\n0xf4240 1 0xf4240 1\n"},
        {"y.bin:200000:4096:eio", "0x64 1\n", "0x64 1 0x64 1\n"},
    };
    for (const fault_case &c : cases) {
        const std::string name = c.faults.substr(0, 5) == "x.bin" ? x : y;
        for (const bool align : {false, true}) {
            std::vector<std::string> args = {"--list", x, y};
            if (align) {
                args.insert(args.begin() + 1, "--align");
            }
            const run_result r = run_plain(args, false, fault_environment(c.faults));
            EXPECT_EQ(r.status, 2) << c.faults << " " << align;
            EXPECT_EQ(r.out, align ? c.aligned : c.fixed) << c.faults << " " << align;
            EXPECT_EQ(r.err, "bivisor: " + name + ": Input/output error\n") << c.faults;
        }
    }
}
