// The aligned view's rules of moved and copied blocks: which positions hold
// named bytes, and where "o" goes from them.
#include "moved_view.h"

#include <gtest/gtest.h>

namespace {

// A = S M T, B = S T M C: S 10 bytes, M 5 moved, T 8, C 3 bytes copied from
// A's offset 2. Positions: S paired, A's M against a gap, T paired, B's M
// and C against a gap.
const std::vector<stretch> STRETCHES = {
    {0, 0, 0, 10, stretch_kind::paired},   {10, 10, 10, 5, stretch_kind::a_only},
    {15, 15, 10, 8, stretch_kind::paired}, {23, 23, 18, 5, stretch_kind::b_only},
    {28, 23, 23, 3, stretch_kind::b_only},
};
const std::vector<named_block> BLOCKS = {{block_kind::moved, 10, 18, 5},
                                         {block_kind::copy, 2, 23, 3}};

} // namespace

TEST(MovedView, NamedSpansAreBothEndsOfAMoveAndTheCopies) {
    const std::vector<named_span> spans = named_spans(STRETCHES, BLOCKS);
    ASSERT_EQ(spans.size(), 3U);
    const auto expect = [&](size_t i, uint64_t first, uint64_t end, named_kind kind, uint64_t own,
                            uint64_t other) {
        EXPECT_EQ(spans[i].first, first) << i;
        EXPECT_EQ(spans[i].end, end) << i;
        EXPECT_EQ(spans[i].kind, kind) << i;
        EXPECT_EQ(spans[i].own, own) << i;
        EXPECT_EQ(spans[i].other, other) << i;
    };
    expect(0, 10, 15, named_kind::moved_to, 10, 18);
    expect(1, 23, 28, named_kind::moved_from, 18, 10);
    expect(2, 28, 31, named_kind::copy_of, 23, 2);
    // A block's bytes that stand paired are not named (the copy's source is).
    EXPECT_TRUE(named_spans(STRETCHES, {{block_kind::copy, 18, 0, 5}}).empty());
    EXPECT_EQ(span_from(spans, 0), 0U);
    EXPECT_EQ(span_from(spans, 14), 0U);
    EXPECT_EQ(span_from(spans, 15), 1U);
    EXPECT_EQ(span_from(spans, 31), 3U);
}

TEST(MovedView, OtherEndOfTheFirstNamedByteOfTheRow) {
    const std::vector<named_span> spans = named_spans(STRETCHES, BLOCKS);
    struct case_ {
        uint64_t top;
        uint64_t row;
        std::optional<uint64_t> to;
    };
    const case_ cases[] = {
        {23, 4, 10},           // B's moved bytes to A's place
        {25, 1, 12},           // the byte that corresponds
        {12, 1, 25},           // and back
        {5, 6, 23},            // the row's first named byte, at 10
        {28, 4, 2},            // a copy to its source
        {2, 1, std::nullopt},  // the source is still paired: no way back
        {0, 10, std::nullopt}, // no named byte in the row
        {31, 4, std::nullopt}, // past the end
    };
    for (const case_ &c : cases) {
        EXPECT_EQ(other_end(STRETCHES, spans, c.top, c.row), c.to) << c.top;
    }
}
