// Finding bytes: the pattern a text stands for, and the search in both files
// against a direct reading of the rule.
#include "alignment.h"
#include "file_pair.h"
#include "find.h"
#include "hex_digits.h"
#include "viewer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// What a find should say, by the rule read literally.
struct expected_find {
    long offset = -1; // -1: not found
    int sides = 0;
    bool wrapped = false;
};

// The rule as stated: from `start` (forward: start itself, then on to the
// end; backward: start - 1 down to 0), then round from the other end up to
// where it began, the first offset at which either side's bytes equal the
// pattern, and which sides hold it there.
expected_find expected(const std::string &a, const std::string &b, int64_t shift,
                       const std::string &p, uint64_t start, bool forward) {
    const auto at = [&](const std::string &s, int64_t o) {
        return o >= 0 && static_cast<size_t>(o) + p.size() <= s.size() &&
               s.compare(static_cast<size_t>(o), p.size(), p) == 0;
    };
    const auto extent = static_cast<int64_t>(std::max<int64_t>(
        {static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()) - shift, 0}));
    const int64_t s = std::min(static_cast<int64_t>(start), extent);
    std::vector<std::pair<int64_t, bool>>
        order; // offsets in the order looked at, and whether after going round
    if (forward) {
        for (int64_t o = s; o < extent; ++o) {
            order.emplace_back(o, false);
        }
        for (int64_t o = 0; o < s; ++o) {
            order.emplace_back(o, true);
        }
    } else {
        for (int64_t o = s - 1; o >= 0; --o) {
            order.emplace_back(o, false);
        }
        for (int64_t o = extent - 1; o >= s; --o) {
            order.emplace_back(o, true);
        }
    }
    for (const auto &[o, round] : order) {
        const int sides = (at(a, o) ? MATCH_IN_A : 0) | (at(b, o + shift) ? MATCH_IN_B : 0);
        if (sides != 0) {
            return {static_cast<long>(o), sides, round};
        }
    }
    return {};
}

std::vector<uint8_t> bytes(const std::string &s) {
    return {s.begin(), s.end()};
}

} // namespace

TEST(Pattern, TextAndHexBytes) {
    struct pattern_case {
        std::string text;
        int mode;
        std::optional<std::string> bytes;
    };
    const pattern_case cases[] = {
        {"hello", MODE_ASCII, "hello"},
        {"de ad", MODE_ASCII, "de ad"}, // in ASCII mode, spaces are bytes
        {"de ad BE EF", MODE_HEX, "\xde\xad\xbe\xef"},
        {"deadbeef", MODE_HEX, "\xde\xad\xbe\xef"},
        {" 0 0 ", MODE_HEX, std::string(1, '\0')}, // spaces anywhere
        {"abc", MODE_HEX, std::nullopt},           // an odd number of digits
        {"zz", MODE_HEX, std::nullopt},            // not a hex digit
        {"0x12", MODE_HEX, std::nullopt},
        {"", MODE_ASCII, std::nullopt},
        {"  ", MODE_HEX, std::nullopt}, // no byte at all
        {"zz", MODE_ASCII, "zz"},
        {"f f", MODE_HEX, std::string(1, '\xff')},
        {"f\xc3\xa9", MODE_HEX, std::nullopt}, // a character that is no hex digit
        // Length is the finder's business: whole texts come back whole.
        {std::string(2000, 'x'), MODE_ASCII, std::string(2000, 'x')},
        {std::string(4000, 'f'), MODE_HEX, std::string(2000, '\xff')},
    };
    for (const pattern_case &c : cases) {
        const auto got = parse_pattern(c.text, c.mode != MODE_ASCII);
        if (!c.bytes) {
            EXPECT_FALSE(got) << c.text;
        } else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(*got, bytes(*c.bytes)) << c.text;
        }
    }
}

TEST(Find, AgreesWithTheRuleInBothDirectionsAcrossChunkEdgesAndGoesRound) {
    const std::string base = "the quick brown fox jumps over the lazy dog; the end";
    struct find_case {
        std::string a;
        std::string b;
        std::string pattern;
    };
    const find_case cases[] = {
        {base, base, "the"},                    // in both, at the same offsets
        {base, "xxxx" + base.substr(4), "the"}, // at offset 0 in A only
        {"xxx" + base.substr(3), base, "the"},  // at offset 0 in B only
        {base, base.substr(10) + "the", "the"}, // in both, at different offsets
        {base, base, "end"},                    // at the last possible offset
        {base, base.substr(0, 20), "dog"},      // only in the longer file
        {base, base, "cat"},                    // nowhere
        {base, base, "the quick brown fox jumps over the lazy dog; the end!"}, // longer than both
        {"", "", "a"},
        {"ab", "ba", "ab"}, // once in each file
    };
    for (const find_case &c : cases) {
        file_pair files(c.a, c.b);
        for (int64_t shift : {0, 2, -3}) {
            const uint64_t extent = compared_extent(c.a.size(), c.b.size(), shift);
            for (size_t chunk : {size_t{1}, size_t{4}, size_t{7}, size_t{4096}}) {
                for (uint64_t start = 0; start <= extent + 1; ++start) {
                    for (bool forward : {true, false}) {
                        const find_result r = find_pattern({files.fd_a, files.fd_b, shift}, start,
                                                           forward, bytes(c.pattern), chunk);
                        const expected_find want =
                            expected(c.a, c.b, shift, c.pattern, start, forward);
                        const std::string where =
                            c.a + " | " + c.b + " /" + c.pattern + " shift " +
                            std::to_string(shift) + " chunk " + std::to_string(chunk) + " start " +
                            std::to_string(start) + " fwd " + std::to_string(forward);
                        if (want.offset < 0) {
                            EXPECT_EQ(r.outcome, task_outcome::finished) << where;
                            EXPECT_FALSE(r.found) << where;
                            continue;
                        }
                        ASSERT_TRUE(r.found) << where;
                        EXPECT_EQ(static_cast<long>(r.offset), want.offset) << where;
                        EXPECT_EQ(r.sides, want.sides) << where;
                        EXPECT_EQ(r.wrapped, want.wrapped) << where;
                    }
                }
            }
        }
    }
}

TEST(Find, AFileKnownToEndIsSearchedOnlyUpToItsEnd) {
    // "NEEDLE" in A only, past where A is known to stop delivering: neither
    // direction finds it, whichever order the searches come in.
    std::string a(100, '.');
    a.replace(80, 6, "NEEDLE");
    file_pair files(a, std::string(100, '.'));
    known_ends ends;
    ends.a = 50;
    const pair_source source{files.fd_a, files.fd_b, 0, &ends};
    EXPECT_FALSE(find_pattern(source, 0, true, bytes("NEEDLE"), 16).found);
    EXPECT_FALSE(find_pattern(source, 100, false, bytes("NEEDLE"), 16).found);
    ends.a = known_ends::NO_END;
    EXPECT_EQ(find_pattern(source, 100, false, bytes("NEEDLE"), 16).offset, 80u);
}

TEST(Find, AlongAnAlignmentEachFileIsSearchedInItsOwnBytes) {
    // B is A with "XY" put in front and "QQ" put after "abcde": positions
    // 0-1 "XY" of B alone, 2-6 "abcde" paired, 7-8 "QQ" of B alone, 9-13
    // "fghij" paired.
    const std::string a = "abcdefghij";
    const std::string b = "XYabcdeQQfghij";
    file_pair files(a, b);
    const auto s = std::make_shared<const std::vector<stretch>>(
        alignment_stretches({{0, 2, 5}, {5, 9, 5}}, a.size(), b.size()));
    const pair_source source{files.fd_a, files.fd_b, pairing(s)};
    struct along_case {
        const char *pattern;
        uint64_t start;
        bool forward;
        long position; // -1: not found
        int sides;
        bool wrapped;
    };
    const along_case cases[] = {
        {"abc", 0, true, 2, MATCH_IN_BOTH, false},   {"abc", 3, true, 2, MATCH_IN_BOTH, true},
        {"ef", 0, true, 6, MATCH_IN_A, false}, // A's bytes across B's "QQ"
        {"eQQ", 0, true, 6, MATCH_IN_B, false},      {"XY", 5, false, 0, MATCH_IN_B, false},
        {"XY", 0, false, 0, MATCH_IN_B, true},       {"hij", 13, true, 11, MATCH_IN_BOTH, true},
        {"j", 20, true, 13, MATCH_IN_BOTH, false}, // a start past the end is the last
        {"gh", 11, false, 10, MATCH_IN_BOTH, false}, {"zz", 4, true, -1, 0, false},
    };
    for (const along_case &c : cases) {
        for (size_t chunk : {size_t{1}, size_t{4}, size_t{4096}}) {
            const find_result r = find_pattern(source, c.start, c.forward, bytes(c.pattern), chunk);
            const std::string where = std::string(c.pattern) + " from " + std::to_string(c.start) +
                                      " chunk " + std::to_string(chunk);
            EXPECT_EQ(r.outcome, task_outcome::finished) << where;
            ASSERT_EQ(r.found, c.position >= 0) << where;
            if (r.found) {
                EXPECT_EQ(static_cast<long>(r.offset), c.position) << where;
                EXPECT_EQ(r.sides, c.sides) << where;
                EXPECT_EQ(r.wrapped, c.wrapped) << where;
            }
        }
    }
}

TEST(Find, SaysWhereTheMatchIs) {
    struct text_case {
        int sides;
        bool wrapped;
        const char *said;
    };
    const text_case cases[] = {
        {MATCH_IN_A, false, "Found in a.bin"},
        {MATCH_IN_B, false, "Found in b.bin"},
        {MATCH_IN_BOTH, false, "Found in both"},
        {MATCH_IN_A, true, "Search wrapped; found in a.bin"},
        {MATCH_IN_BOTH, true, "Search wrapped; found in both"},
    };
    for (const text_case &c : cases) {
        EXPECT_EQ(found_text(c.sides, c.wrapped, "/tmp/x/a.bin", "dir/b.bin"), c.said);
    }
    // Names as the screen shows them.
    EXPECT_EQ(found_text(MATCH_IN_B, false, "a", "dir\\b.bin"), "Found in b.bin");
    EXPECT_EQ(found_text(MATCH_IN_B, false, "a", "tab\tname"), "Found in tab^Iname");
}

TEST(HexDigits, ReadInEitherCaseAndWrittenInLowerCase) {
    struct digit_case {
        char c;
        int value; // -1: not a hex digit
    };
    const digit_case cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},
                                {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1}, {':', -1},
                                {'@', -1}, {'`', -1}, {' ', -1}, {'x', -1}, {'\0', -1}};
    for (const digit_case &d : cases) {
        EXPECT_EQ(hex_value(d.c), d.value) << d.c;
        if (d.value >= 0) {
            EXPECT_EQ(hex_value(hex_digit(static_cast<unsigned>(d.value))), d.value) << d.c;
        }
    }
    std::string all;
    for (unsigned v = 0; v < 16; ++v) {
        all += hex_digit(v);
    }
    EXPECT_EQ(all, "0123456789abcdef");
    EXPECT_EQ(hex_digit(0x5c), 'c'); // only the low four bits count
}
