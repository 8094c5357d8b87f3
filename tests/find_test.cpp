// Finding bytes: the pattern a text stands for, and the search in both files
// against a direct reading of the rule.
#include "file_pair.h"
#include "find.h"
#include "viewer.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The rule as stated: the nearest offset after top (forward) or before it
// (backward) at which either side's bytes equal the pattern; -1 for none.
long expected(const std::string &a, const std::string &b, int64_t shift, const std::string &p,
              uint64_t top, bool forward) {
    const auto at = [&](const std::string &s, int64_t o) {
        return o >= 0 && static_cast<size_t>(o) + p.size() <= s.size() &&
               s.compare(static_cast<size_t>(o), p.size(), p) == 0;
    };
    const auto extent = static_cast<int64_t>(std::max<int64_t>(
        {static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()) - shift, 0}));
    const auto matches = [&](int64_t o) { return at(a, o) || at(b, o + shift); };
    if (forward) {
        for (int64_t o = static_cast<int64_t>(top) + 1; o < extent; ++o) {
            if (matches(o)) {
                return o;
            }
        }
    } else {
        for (int64_t o = std::min(static_cast<int64_t>(top), extent) - 1; o >= 0; --o) {
            if (matches(o)) {
                return o;
            }
        }
    }
    return -1;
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
        {std::string(64, 'x'), MODE_ASCII, std::string(64, 'x')},
        {std::string(65, 'x'), MODE_ASCII, std::nullopt}, // 64 bytes at most
        {std::string(128, 'f'), MODE_HEX, std::string(64, '\xff')},
        {std::string(130, 'f'), MODE_HEX, std::nullopt},
    };
    for (const pattern_case &c : cases) {
        const auto got = parse_pattern(c.text, c.mode);
        if (!c.bytes) {
            EXPECT_FALSE(got) << c.text;
        } else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(*got, bytes(*c.bytes)) << c.text;
        }
    }
}

TEST(Find, AgreesWithTheRuleInBothDirectionsAcrossChunkEdges) {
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
    };
    for (const find_case &c : cases) {
        file_pair files(c.a, c.b);
        for (int64_t shift : {0, 2, -3}) {
            const uint64_t extent = compared_extent(c.a.size(), c.b.size(), shift);
            for (size_t chunk : {size_t{1}, size_t{4}, size_t{7}, size_t{4096}}) {
                for (uint64_t top = 0; top <= extent + 1; ++top) {
                    for (bool forward : {true, false}) {
                        const search_result r = find_pattern({files.fd_a, files.fd_b, shift}, top,
                                                             forward, bytes(c.pattern), chunk);
                        const long want = expected(c.a, c.b, shift, c.pattern, top, forward);
                        const long got =
                            r.outcome == search_outcome::found ? static_cast<long>(r.offset) : -1;
                        EXPECT_EQ(got, want)
                            << c.a << " | " << c.b << " /" << c.pattern << " shift " << shift
                            << " chunk " << chunk << " top " << top << " fwd " << forward;
                    }
                }
            }
        }
    }
}
