// The values panel's table: every type in both byte orders, values at a
// file's end, sides without a byte, the text, and which of B's differ.
#include "values_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

value_bytes at(uint64_t offset, std::vector<uint8_t> bytes) {
    return value_bytes{true, offset, std::move(bytes)};
}

// The row with a label; fails the test when there is none.
value_row row_of(const std::vector<value_row> &table, const std::string &label) {
    for (const value_row &r : table) {
        if (r.label == label) {
            return r;
        }
    }
    ADD_FAILURE() << "no row " << label;
    return {};
}

} // namespace

TEST(ValueTable, RowsInOrderWithTheHeaderFirst) {
    const std::vector<value_row> table = value_table(at(0x1a4, {1}), at(0x1a5, {1}), true);
    std::vector<std::string> labels;
    for (const value_row &r : table) {
        labels.push_back(r.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"values", "u8",     "s8",     "u16 le", "u16 be",
                                                "s16 le", "s16 be", "u32 le", "u32 be", "s32 le",
                                                "s32 be", "u64 le", "u64 be", "s64 le", "s64 be",
                                                "f32 le", "f32 be", "f64 le", "f64 be", "utf-8"}));
    EXPECT_EQ(static_cast<int>(table.size()), VALUE_PANEL_ROWS);
    EXPECT_EQ(table[0].a, "A 0x1a4");
    EXPECT_EQ(table[0].b, "B 0x1a5");
    EXPECT_FALSE(table[0].differs);
}

TEST(ValueTable, EveryTypeInBothByteOrders) {
    struct type_case {
        std::vector<uint8_t> bytes;
        const char *label;
        const char *value;
    };
    const std::vector<uint8_t> counting = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> high = {0xff, 0xfe, 0xfd, 0xfc, 0xfb, 0xfa, 0xf9, 0xf8};
    const type_case cases[] = {
        {counting, "u8", "1"},
        {counting, "s8", "1"},
        {counting, "u16 le", "513"},
        {counting, "u16 be", "258"},
        {counting, "u32 le", "67305985"},
        {counting, "u32 be", "16909060"},
        {counting, "u64 le", "578437695752307201"},
        {counting, "u64 be", "72623859790382856"},
        {high, "u8", "255"},
        {high, "s8", "-1"},
        {high, "u16 le", "65279"},
        {high, "s16 le", "-257"},
        {high, "u16 be", "65534"},
        {high, "s16 be", "-2"},
        {high, "u32 le", "4244504319"},
        {high, "s32 le", "-50462977"},
        {high, "s32 be", "-66052"},
        {high, "u64 be", "18446460386757245432"},
        {high, "s64 be", "-283686952306184"},
        {high, "s64 le", "-506097522914230529"},
        {{0x00, 0x00, 0xc0, 0x3f}, "f32 le", "1.5"},
        {{0x3f, 0xc0, 0x00, 0x00}, "f32 be", "1.5"},
        {{0xdb, 0x0f, 0x49, 0x40}, "f32 le", "3.1415927"},
        {{0x9a, 0x99, 0x99, 0x99, 0x99, 0x99, 0xb9, 0x3f}, "f64 le", "0.1"},
        {{0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a}, "f64 be", "0.1"},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0xff}, "f64 le", "-inf"},
    };
    for (const type_case &c : cases) {
        const value_row r = row_of(value_table(at(0, c.bytes), at(0, c.bytes), true), c.label);
        EXPECT_EQ(r.a, c.value) << c.label;
        EXPECT_EQ(r.b, c.value) << c.label;
        EXPECT_FALSE(r.differs) << c.label;
    }
}

TEST(ValueTable, AtTheFileEndOnlyTheTypesThatFit) {
    // Three bytes left in A, one in B: the wider types show a dash.
    const std::vector<value_row> table =
        value_table(at(0, {0x10, 0x20, 0x30}), at(0, {0x10}), true);
    EXPECT_EQ(row_of(table, "u8").a, "16");
    EXPECT_EQ(row_of(table, "u8").b, "16");
    EXPECT_FALSE(row_of(table, "u8").differs);
    EXPECT_EQ(row_of(table, "u16 be").a, "4128");
    EXPECT_EQ(row_of(table, "u16 be").b, "\u2014");
    EXPECT_TRUE(row_of(table, "u16 be").differs);
    for (const char *label : {"u32 le", "s32 be", "u64 le", "s64 be", "f32 le", "f64 be"}) {
        EXPECT_EQ(row_of(table, label).a, "\u2014") << label;
        EXPECT_EQ(row_of(table, label).b, "\u2014") << label;
        EXPECT_FALSE(row_of(table, label).differs) << label;
    }
    EXPECT_EQ(row_of(table, "utf-8").a, ". 0");
    // Without UTF-8 on the screen the dash is ASCII.
    EXPECT_EQ(row_of(value_table(at(0, {1}), at(0, {1}), false), "u16 le").a, "-");
}

TEST(ValueTable, ASideWithoutAByteSaysSoNeverZeros) {
    // B against a gap (or past its end): "no byte" in every row, never a number.
    const std::vector<value_row> table = value_table(at(0x40, {0, 0, 0, 0}), value_bytes{}, true);
    EXPECT_EQ(table[0].a, "A 0x40");
    EXPECT_EQ(table[0].b, "B");
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_EQ(table[i].b, "no byte") << table[i].label;
        EXPECT_TRUE(table[i].differs) << table[i].label;
    }
    EXPECT_EQ(row_of(table, "u32 le").a, "0");
    // A present side that read no byte says the same.
    const std::vector<value_row> none = value_table(at(7, {}), at(7, {}), true);
    EXPECT_EQ(row_of(none, "u8").a, "no byte");
    EXPECT_FALSE(row_of(none, "u8").differs);
}

TEST(ValueTable, BValuesThatDifferFromA) {
    // One byte differs at the third place: the values that take it differ.
    const std::vector<value_row> table =
        value_table(at(0, {1, 0, 0, 0, 0, 0, 0, 0}), at(0, {1, 0, 9, 0, 0, 0, 0, 0}), true);
    for (const char *label : {"u8", "s8", "u16 le", "u16 be", "s16 le"}) {
        EXPECT_FALSE(row_of(table, label).differs) << label;
    }
    for (const char *label : {"u32 le", "u32 be", "s64 be", "f32 le", "f64 le"}) {
        EXPECT_TRUE(row_of(table, label).differs) << label;
    }
    EXPECT_EQ(row_of(table, "u32 le").a, "1");
    EXPECT_EQ(row_of(table, "u32 le").b, "589825");
    // Control bytes all read '.', so the text does not tell these apart.
    EXPECT_FALSE(row_of(table, "utf-8").differs);
}

TEST(ValueTable, TextKeepsPrintableCharactersOnly) {
    struct text_case {
        std::vector<uint8_t> bytes;
        bool utf8_screen;
        const char *text;
    };
    const text_case cases[] = {
        {{'h', 0xc3, 0xa9, 0x01, 'x'}, true, "h\u00e9.x"},
        {{'h', 0xc3, 0xa9, 0x01, 'x'}, false, "h...x"},
        {{0xc3, 0x28}, true, ".("},        // a lead byte without its follower
        {{0xc0, 0xaf}, true, ".."},        // an overlong '/'
        {{0xed, 0xa0, 0x80}, true, "..."}, // a surrogate
        {{0xc2, 0x85, 0x7f}, true, "..."}, // a C1 control and DEL
        {{'a', 0xe2, 0x82}, true, "a.."},  // cut by the end of the bytes
        {{0xf0, 0x9f, 0x98, 0x80}, true, "\U0001f600"},
    };
    for (const text_case &c : cases) {
        EXPECT_EQ(row_of(value_table(at(0, c.bytes), at(0, c.bytes), c.utf8_screen), "utf-8").a,
                  c.text);
    }
}
