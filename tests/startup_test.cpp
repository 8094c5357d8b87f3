// The start-up's pure rules: the command line, sizes in messages, the
// listing's line format.
#include "command_line.h"
#include "inputs.h"
#include "list_line.h"

#include <gtest/gtest.h>

namespace {

// What a parsed line asks for, its strings copied while the arguments they point into live.
struct parsed_line {
    command_action action;
    std::vector<std::string> names;
    bool align;
    std::vector<std::string> titles;
    bool list;
};

parsed_line parsed(std::vector<std::string> args) {
    args.insert(args.begin(), "bivisor");
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    const command_line line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    return {line.action,
            {line.names.begin(), line.names.end()},
            line.align,
            {line.titles.begin(), line.titles.end()},
            line.list};
}

} // namespace

TEST(CommandLine, OptionsInAnyOrderBeforeTheNames) {
    using enum command_action;
    struct line_case {
        std::vector<std::string> args;
        command_action action;
        std::vector<std::string> names;
        bool align = false;
        std::vector<std::string> titles = {};
    };
    const line_case cases[] = {
        {{}, missing_names, {}},
        {{"--help"}, help, {}},
        {{"-h", "a"}, help, {}},
        {{"--version"}, version, {}},
        {{"-V"}, version, {}},
        {{"--list", "a", "b"}, list, {"a", "b"}},
        {{"-l", "a"}, list, {"a"}},
        {{"--list", "a", "b", "c"}, list, {"a", "b", "c"}},
        {{"--list", "--align", "a", "b"}, list, {"a", "b"}, true},
        {{"--align", "--list", "a", "b"}, list, {"a", "b"}, true},
        {{"-a", "-l", "a", "b"}, list, {"a", "b"}, true},
        {{"--align", "a", "b"}, compare, {"a", "b"}, true},
        {{"-a", "a"}, compare, {"a"}, true},
        {{"--list", "--", "a", "b"}, list, {"a", "b"}},
        {{"-l", "-a", "--", "--align", "-"}, list, {"--align", "-"}, true},
        {{"--align", "--", "--help"}, compare, {"--help"}, true},
        {{"--list", "--help", "a", "b"}, help, {}},
        {{"a"}, compare, {"a"}},
        {{"a", "b", "c"}, compare, {"a", "b"}},
        {{"a", "--help"}, compare, {"a", "--help"}},
        {{"a", "--align", "b"}, compare, {"a", "--align"}},
        {{"--", "--help"}, compare, {"--help"}},
        {{"--", "-", "--version"}, compare, {"-", "--version"}},
        {{"--"}, missing_names, {}},
        {{"--align"}, missing_names, {}, true},
        {{"-"}, compare, {"-"}},
        {{"-", "--align"}, compare, {"-", "--align"}},
        {{"--", "--"}, compare, {"--"}},
        {{"--names", "A", "B", "a", "b"}, compare, {"a", "b"}, false, {"A", "B"}},
        {{"-a", "--names", "--help", "-x", "--", "-a"}, compare, {"-a"}, true, {"--help", "-x"}},
        {{"--names", "A", "B", "--list", "a", "b"}, list, {"a", "b"}, false, {"A", "B"}},
        {{"--names", "A"}, missing_value, {"--names"}},
        {{"-a", "--names"}, missing_value, {"--names"}},
        {{"-x", "a", "b"}, unknown_option, {"-x"}},
        {{"--align", "-x", "a", "b"}, unknown_option, {"-x"}},
        {{"-x", "--help"}, unknown_option, {"-x"}},
        {{"--help", "-x"}, help, {}},
        {{"--lists", "a", "b"}, unknown_option, {"--lists"}},
        {{"-la", "a", "b"}, unknown_option, {"-la"}},
        {{"--list=x", "a", "b"}, unknown_option, {"--list=x"}},
        {{"--names=A", "B", "a"}, unknown_option, {"--names=A"}},
        {{"---"}, unknown_option, {"---"}},
        {{"--", "-x", "b"}, compare, {"-x", "b"}},
        {{"a", "-x"}, compare, {"a", "-x"}},
    };
    for (const line_case &c : cases) {
        const parsed_line p = parsed(c.args);
        const std::string args = ::testing::PrintToString(c.args);
        EXPECT_EQ(p.action, c.action) << args;
        EXPECT_EQ(p.names, c.names) << args;
        if (p.action == compare || p.action == list || p.action == missing_names) {
            EXPECT_EQ(p.align, c.align) << args;
            EXPECT_EQ(p.titles, c.titles) << args;
        }
    }
}

TEST(CommandLine, ListingAndPatchOptionsInAnyOrder) {
    struct export_case {
        std::vector<std::string> args;
        command_action action;
        bool json;
        std::string format; // "" for none
        std::string output; // "" for none
    };
    const export_case cases[] = {
        {{"--list", "--json", "a", "b"}, command_action::list, true, "", ""},
        {{"--json", "-a", "-l", "a", "b"}, command_action::list, true, "", ""},
        {{"--patch", "bps", "-o", "p", "a", "b"}, command_action::patch, false, "bps", "p"},
        {{"-o", "p", "--patch=vcdiff", "--", "a", "b"},
         command_action::patch,
         false,
         "vcdiff",
         "p"},
        {{"--output=p", "--patch", "-x", "a", "b"}, command_action::patch, false, "-x", "p"},
        {{"--patch"}, command_action::missing_value, false, "--patch", ""},
    };
    for (const export_case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "bivisor");
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        const command_line line = parse_command_line(static_cast<int>(argv.size()), argv.data());
        const std::string shown = ::testing::PrintToString(c.args);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.json, c.json) << shown;
        EXPECT_EQ(line.patch_format != nullptr ? line.patch_format : "", c.format) << shown;
        EXPECT_EQ(line.output != nullptr ? line.output : "", c.output) << shown;
        if (c.action == command_action::patch) {
            EXPECT_EQ(std::vector<std::string>(line.names.begin(), line.names.end()),
                      (std::vector<std::string>{"a", "b"}))
                << shown;
        }
    }
}

TEST(CommandLine, ARefusedLineKnowsWhetherItAskedForAListing) {
    // A listing's wrong command line is trouble (status 2), not "they differ".
    EXPECT_TRUE(parsed({"--list", "-x", "a", "b"}).list);
    EXPECT_TRUE(parsed({"-x", "-l", "a", "b"}).list);
    EXPECT_TRUE(parsed({"-l", "--names", "A"}).list);
    EXPECT_FALSE(parsed({"-x", "a", "-l"}).list); // after the first name, -l is a name
    EXPECT_FALSE(parsed({"--align", "-x", "a", "b"}).list);
}

TEST(CommandLine, EveryUsageLineFitsEightyColumns) {
    const std::string help = help_text();
    for (const std::string &text : {usage_text(), help.substr(0, help.find("Keys:"))}) {
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
        }
        EXPECT_EQ(start, text.size()); // every line ends
    }
    // Each option is one line of the usage, with its values.
    for (const option_entry &o : option_table()) {
        const std::string shown =
            o.value_count == OPTIONAL_VALUE
                ? std::string(o.long_name) + "[=" + o.values + "]"
                : std::string(o.long_name) + (o.value_count > 0 ? " " : "") + o.values;
        EXPECT_NE(usage_text().find(shown + "  "), std::string::npos) << shown;
        EXPECT_NE(usage_text().find(o.help), std::string::npos) << o.help;
    }
}

TEST(HumanSize, BytesThenBinaryUnitsWithOneDecimal) {
    EXPECT_EQ(human_size(0), "0 bytes");
    EXPECT_EQ(human_size(1), "1 byte");
    EXPECT_EQ(human_size(1023), "1023 bytes");
    EXPECT_EQ(human_size(1024), "1.0 KiB");
    EXPECT_EQ(human_size(1536), "1.5 KiB");
    EXPECT_EQ(human_size(uint64_t{5} << 20), "5.0 MiB");
    EXPECT_EQ(human_size(uint64_t{1288490189}), "1.2 GiB");
    EXPECT_EQ(human_size(UINT64_MAX), "16.0 EiB");
}

TEST(ListLine, OffsetInLowerCaseHexAndLengthInDecimal) {
    EXPECT_EQ(list_line({0x1234, 0x123c}), "0x1234 9\n");
    EXPECT_EQ(list_line({0, 0}), "0x0 1\n");
    EXPECT_EQ(list_line({0xabcdef012, 0xabcdef012 + 999}), "0xabcdef012 1000\n");
}

TEST(ListLine, OnlyRegionsThatTheBytesBeforeAFailureEndAreSure) {
    constexpr uint64_t NONE = UINT64_MAX;
    struct sure_case {
        region r;
        uint64_t failed;
        bool sure;
    };
    const sure_case cases[] = {
        {{10, 20}, NONE, true},   // no failure: every region ends where it does
        {{10, 20}, 37, true},     // 16 equal offsets, 21 to 36, before the failure
        {{10, 20}, 36, false},    // offset 36 is not known
        {{10, 20}, 15, false},    // the failure comes first
        {{10, 20}, 21, false},    // the failed side's bytes from 21 on would join it
        {{100, 149}, 150, false}, // the longer side's tail, cut by its failure
        {{100, 149}, NONE, true},
    };
    for (const sure_case &c : cases) {
        EXPECT_EQ(surely_ended(c.r, c.failed), c.sure)
            << c.r.start << "-" << c.r.last << " failed " << c.failed;
    }
}

// A stream's copy leaves 1 GiB free, or a tenth of a file system under 10 GiB.
TEST(CopyRoom, ReserveAndRoomLeft) {
    constexpr uint64_t GIB = uint64_t{1} << 30;
    struct room_case {
        disk_space space;
        uint64_t more;
        bool room;
    };
    const room_case cases[] = {
        {{8000, 10000}, 6999, true},              // 1001 left of a tenth, 1000
        {{8000, 10000}, 7000, true},              // exactly the tenth left
        {{8000, 10000}, 7001, false},             // one byte short of it
        {{8000, 10000}, 9000, false},             // more than is free
        {{0, 0}, 0, true},                        // an empty file system, nothing written
        {{3 * GIB, 10 * GIB - 1}, 2 * GIB, true}, // just under 10 GiB: its tenth, < 1 GiB
        {{3 * GIB, 10 * GIB}, 2 * GIB, true},     // 10 GiB: 1 GiB, left exactly
        {{3 * GIB, 10 * GIB}, 2 * GIB + 1, false},
        {{3 * GIB, 500 * GIB}, 2 * GIB + 1, false}, // a large one: still 1 GiB
    };
    for (const room_case &c : cases) {
        EXPECT_EQ(copy_leaves_room(c.space, c.more), c.room)
            << c.space.free << " free of " << c.space.size << ", " << c.more << " more";
    }
}

TEST(CommandLine, ColourChoiceAmongTheOptions) {
    struct colour_case {
        std::vector<std::string> args;
        command_action action;
        colour_choice colours;
        std::vector<std::string> names;
    };
    using enum colour_choice;
    const colour_case cases[] = {
        {{"a", "b"}, command_action::compare, automatic, {"a", "b"}},
        {{"--color=never", "a", "b"}, command_action::compare, never, {"a", "b"}},
        {{"--color", "a"}, command_action::compare, always, {"a"}},
        {{"--color=never", "--color=auto", "a"}, command_action::compare, automatic, {"a"}},
        {{"--color=never", "--list", "a", "b"}, command_action::list, never, {"a", "b"}},
        {{"--color=never", "--", "--color=always"},
         command_action::compare,
         never,
         {"--color=always"}},
        {{"a", "--color=never"}, command_action::compare, automatic, {"a", "--color=never"}},
        {{"--color=blue", "a"}, command_action::bad_colour, automatic, {"--color=blue"}},
        {{"--color=", "a"}, command_action::bad_colour, automatic, {"--color="}},
        {{"--colors", "a"}, command_action::unknown_option, automatic, {"--colors"}},
    };
    for (const colour_case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "bivisor");
        std::vector<char *> argv;
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        const command_line line = parse_command_line(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.action, c.action) << ::testing::PrintToString(c.args);
        EXPECT_EQ(line.colours, c.colours) << ::testing::PrintToString(c.args);
        EXPECT_EQ(std::vector<std::string>(line.names.begin(), line.names.end()), c.names)
            << ::testing::PrintToString(c.args);
    }
}
