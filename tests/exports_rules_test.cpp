// The exports' pure rules: the formats' number encodings and checksum, the
// edit script between regions, and JSON strings for any file name.
#include "json_text.h"
#include "patch_formats.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> vcdiff_number(uint64_t v) {
    std::vector<uint8_t> out;
    put_vcdiff_number(out, v);
    return out;
}

std::vector<uint8_t> bps_number(uint64_t v) {
    std::vector<uint8_t> out;
    put_bps_number(out, v);
    return out;
}

TEST(PatchNumbers, VcdiffGroupsMostSignificantFirst) {
    EXPECT_EQ(vcdiff_number(0), (std::vector<uint8_t>{0x00}));
    EXPECT_EQ(vcdiff_number(127), (std::vector<uint8_t>{0x7f}));
    EXPECT_EQ(vcdiff_number(128), (std::vector<uint8_t>{0x81, 0x00}));
    // The worked example of the format's description.
    EXPECT_EQ(vcdiff_number(123456789), (std::vector<uint8_t>{0xba, 0xef, 0x9a, 0x15}));
    EXPECT_EQ(vcdiff_number(UINT64_MAX).size(), 10U);
}

TEST(PatchNumbers, BpsTakesOneOffEachContinuedGroup) {
    EXPECT_EQ(bps_number(0), (std::vector<uint8_t>{0x80}));
    EXPECT_EQ(bps_number(1), (std::vector<uint8_t>{0x81}));
    EXPECT_EQ(bps_number(127), (std::vector<uint8_t>{0xff}));
    EXPECT_EQ(bps_number(128), (std::vector<uint8_t>{0x00, 0x80}));
    EXPECT_EQ(bps_number(255), (std::vector<uint8_t>{0x7f, 0x80}));
    EXPECT_EQ(bps_number(256), (std::vector<uint8_t>{0x00, 0x81}));
}

TEST(PatchChecksum, Crc32OfTheCheckString) {
    const std::string check = "123456789";
    const auto *bytes = reinterpret_cast<const uint8_t *>(check.data());
    EXPECT_EQ(crc32_update(0, bytes, check.size()), 0xcbf43926U);
    // In pieces of any size, including the eight-byte steps.
    EXPECT_EQ(crc32_update(crc32_update(0, bytes, 1), bytes + 1, 8), 0xcbf43926U);
    EXPECT_EQ(crc32_update(0, bytes, 0), 0U);
}

TEST(PatchRefusal, IpsLimits) {
    EXPECT_EQ(patch_refusal(patch_format::ips, 100, 100), "");
    EXPECT_EQ(patch_refusal(patch_format::ips, IPS_MAX_SIZE, IPS_MAX_SIZE), "");
    EXPECT_NE(patch_refusal(patch_format::ips, 10, IPS_MAX_SIZE + 1), "");
    EXPECT_NE(patch_refusal(patch_format::ips, 100, 99), "");
    EXPECT_EQ(patch_refusal(patch_format::vcdiff, 100, 99), "");
    EXPECT_EQ(patch_refusal(patch_format::bps, uint64_t{1} << 40, 0), "");
}

TEST(EditScript, CopiesBetweenRegionsAndAddsTheirBBytes) {
    // A: 100 bytes; B: 4 inserted at 10, 3 changed at 50, 20 removed at 80.
    std::vector<edit_step> steps;
    uint64_t a = 0;
    uint64_t b = 0;
    edits_before({10, 0, 10, 4}, a, b, steps);
    edits_before({50, 3, 54, 3}, a, b, steps);
    edits_before({80, 20, 84, 0}, a, b, steps);
    edits_before({100, 0, 84, 0}, a, b, steps);
    const std::vector<edit_step> expected{
        {true, 0, 10}, {false, 10, 4}, {true, 10, 40}, {false, 54, 3}, {true, 53, 27}};
    EXPECT_EQ(steps, expected);
}

TEST(EditScript, UnevenStretchBetweenRegionsIsAddedFromB) {
    std::vector<edit_step> steps;
    uint64_t a = 0;
    uint64_t b = 0;
    edits_before({5, 0, 7, 0}, a, b, steps);
    EXPECT_EQ(steps, (std::vector<edit_step>{{false, 0, 7}}));
}

TEST(EditScript, AddsWithinKnownBlocksBecomeCopies) {
    // B's [100, 200) moved from A's 1000, B's [300, 310) copied from A's 5.
    const std::vector<source_block> blocks{{1000, 100, 100}, {5, 300, 10}};
    const struct {
        edit_step add;
        std::vector<edit_step> steps;
    } cases[] = {
        {{false, 0, 50}, {{false, 0, 50}}},
        {{false, 90, 20}, {{false, 90, 10}, {true, 1000, 10}}},
        {{false, 100, 100}, {{true, 1000, 100}}},
        {{false, 150, 200}, {{true, 1050, 50}, {false, 200, 100}, {true, 5, 10}, {false, 310, 40}}},
        {{false, 305, 2}, {{true, 10, 2}}},
        {{false, 400, 5}, {{false, 400, 5}}},
    };
    for (const auto &c : cases) {
        std::vector<edit_step> out;
        size_t next = 0;
        add_with_blocks(c.add, blocks, next, out);
        EXPECT_EQ(out, c.steps) << c.add.from;
    }
    // Adds in B's order with one cursor: blocks behind are left behind.
    std::vector<edit_step> out;
    size_t next = 0;
    add_with_blocks({false, 120, 10}, blocks, next, out);
    add_with_blocks({false, 302, 3}, blocks, next, out);
    EXPECT_EQ(out, (std::vector<edit_step>{{true, 1020, 10}, {true, 7, 3}}));
    EXPECT_EQ(next, 1U);
}

TEST(JsonString, AnyNameMakesAValidString) {
    const struct {
        std::string name;
        std::string json;
    } cases[] = {
        {"plain.bin", "\"plain.bin\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\n", "\"tab\\u0009here\\u000a\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"bad\xff", "\"bad\\\\xff\""},
        {"cut\xc3", "\"cut\\\\xc3\""},
        {"overlong\xc0\xaf", "\"overlong\\\\xc0\\\\xaf\""},
        {"surrogate\xed\xa0\x80", "\"surrogate\\\\xed\\\\xa0\\\\x80\""},
        {"emoji\xf0\x9f\x98\x80", "\"emoji\xf0\x9f\x98\x80\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(json_string(c.name), c.json) << c.name;
    }
}

TEST(JsonText, RegionKinds) {
    EXPECT_EQ(json_region(true, 1, 2, 3, 4),
              "\n  {\"a\": {\"offset\": 1, \"length\": 2}, \"b\": {\"offset\": 3, \"length\": 4}, "
              "\"kind\": \"changed\"}");
    EXPECT_NE(json_region(false, 9, 0, 9, 4).find("\"inserted\""), std::string::npos);
    EXPECT_EQ(json_region(false, 9, 0, 9, 4).substr(0, 4), ",\n  ");
    EXPECT_NE(json_region(false, 9, 4, 9, 0).find("\"removed\""), std::string::npos);
}

TEST(JsonText, NamedPartsCarryTheOtherSidesOffset) {
    struct {
        named_kind kind;
        const char *tail;
    } const cases[] = {
        {named_kind::moved_from, "\"kind\": \"moved-from\", \"source\": 7}"},
        {named_kind::copy_of, "\"kind\": \"copy-of\", \"source\": 7}"},
        {named_kind::moved_to, "\"kind\": \"moved-to\", \"target\": 7}"},
    };
    for (const auto &c : cases) {
        const std::string text = json_region(false, 10, 0, 20, 64, c.kind, 7);
        EXPECT_EQ(text, std::string(",\n  {\"a\": {\"offset\": 10, \"length\": 0}, \"b\": "
                                    "{\"offset\": 20, \"length\": 64}, ") +
                            c.tail);
    }
    EXPECT_EQ(json_region(false, 10, 0, 20, 64, named_kind::plain, 7).find("source"),
              std::string::npos);
}

} // namespace
