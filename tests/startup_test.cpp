// The start-up's pure rules: the command line, sizes in messages, the
// listing's line format.
#include "command_line.h"
#include "inputs.h"
#include "list_line.h"

#include <gtest/gtest.h>

namespace {

// The names of the parsed line, copied while the arguments they point into live.
std::pair<command_action, std::vector<std::string>> parsed(std::vector<std::string> args) {
    args.insert(args.begin(), "bivisor");
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    const command_line line = parse_command_line(static_cast<int>(argv.size()), argv.data());
    return {line.action, {line.names.begin(), line.names.end()}};
}

} // namespace

TEST(CommandLine, OptionsOnlyFirstAndDoubleDashEndsThem) {
    struct line_case {
        std::vector<std::string> args;
        command_action action;
        std::vector<std::string> names;
    };
    const line_case cases[] = {
        {{}, command_action::missing_names, {}},
        {{"--help"}, command_action::help, {}},
        {{"-h", "a"}, command_action::help, {}},
        {{"--version"}, command_action::version, {}},
        {{"-V"}, command_action::version, {}},
        {{"--list", "a", "b"}, command_action::list, {"a", "b"}},
        {{"-l", "a"}, command_action::list, {"a"}},
        {{"--list", "a", "b", "c"}, command_action::list, {"a", "b", "c"}},
        {{"--list", "--align", "a", "b"}, command_action::list, {"a", "b"}},
        {{"a"}, command_action::compare, {"a"}},
        {{"a", "b", "c"}, command_action::compare, {"a", "b"}},
        {{"a", "--help"}, command_action::compare, {"a", "--help"}},
        {{"--", "--help"}, command_action::compare, {"--help"}},
        {{"--", "-", "--version"}, command_action::compare, {"-", "--version"}},
        {{"--"}, command_action::missing_names, {}},
        {{"-"}, command_action::compare, {"-"}},
        {{"--", "--"}, command_action::compare, {"--"}},
        {{"-x", "a", "b"}, command_action::unknown_option, {"-x"}},
        {{"--lists", "a", "b"}, command_action::unknown_option, {"--lists"}},
        {{"---"}, command_action::unknown_option, {"---"}},
        {{"--", "-x", "b"}, command_action::compare, {"-x", "b"}},
        {{"a", "-x"}, command_action::compare, {"a", "-x"}},
    };
    for (const line_case &c : cases) {
        const auto [action, names] = parsed(c.args);
        EXPECT_EQ(action, c.action) << ::testing::PrintToString(c.args);
        EXPECT_EQ(names, c.names) << ::testing::PrintToString(c.args);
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
