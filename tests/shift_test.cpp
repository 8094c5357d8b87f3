// The shift: the extent and where side B's bytes stand, the label, and the
// choice of a shift that lines the files up.
#include "file_pair.h"
#include "offsets.h"
#include "viewer.h"

#include <gtest/gtest.h>
#include <random>

TEST(Shift, ExtentAndSideBsBytes) {
    struct shift_case {
        uint64_t size_a;
        uint64_t size_b;
        int64_t shift;
        uint64_t extent;
        side_span b; // where side B has bytes, in A's offsets
    };
    const shift_case cases[] = {
        {100, 100, 0, 100, {0, 100}},
        {100, 612, 512, 100, {0, 100}}, // B has 512 bytes inserted at its start
        {100, 50, 10, 100, {0, 40}},
        {100, 50, -10, 100, {10, 60}},
        {100, 100, -30, 130, {30, 130}}, // B's bytes stand past A's end
        {10, 5, 5, 10, {0, 0}},          // a shift as large as B: B has nothing
        {10, 5, 100, 10, {0, 0}},        // larger than either file
        {10, 5, -100, 105, {100, 105}},
        {0, 0, 0, 0, {0, 0}},
        {0, 0, -3, 3, {3, 3}},
    };
    for (const shift_case &c : cases) {
        EXPECT_EQ(compared_extent(c.size_a, c.size_b, c.shift), c.extent) << c.shift;
        const side_span b = shifted_span(c.size_b, c.shift);
        EXPECT_EQ(b.lo < b.hi, c.b.lo < c.b.hi) << c.shift;
        if (c.b.lo < c.b.hi) {
            EXPECT_EQ(b.lo, c.b.lo) << c.shift;
            EXPECT_EQ(b.hi, c.b.hi) << c.shift;
        }
    }
    EXPECT_EQ(b_file_offset(10, 5), 15);
    EXPECT_EQ(b_file_offset(10, -5), 5);
    EXPECT_EQ(b_file_offset(4, -5), -1); // before B's start
    EXPECT_EQ(b_file_offset(uint64_t{1} << 63, 0), -1);
    EXPECT_EQ(moved_shift(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(moved_shift(INT64_MIN, -16), INT64_MIN);
    EXPECT_EQ(moved_shift(-3, 16), 13);
}

TEST(Shift, EachSidesOffsetAtAPositionAsThePairingTells) {
    // Under a shift A's offset is the position, whatever the sizes; along
    // stretches with gaps a side standing against a gap has none.
    const auto stretches = std::make_shared<const std::vector<stretch>>(std::vector<stretch>{
        {0, 0, 0, 10, stretch_kind::paired},
        {10, 10, 10, 5, stretch_kind::a_only},
        {15, 15, 10, 3, stretch_kind::b_only},
        {18, 15, 13, 4, stretch_kind::paired},
    });
    struct sides_case {
        pairing b;
        uint64_t position;
        bool has_a;
        uint64_t a;
        bool has_b;
        uint64_t b_offset; // where has_b
    };
    const sides_case cases[] = {
        {5, 10, true, 10, true, 15},
        {-5, 4, true, 4, false, 0}, // before B's start
        {0, uint64_t{1} << 63, true, uint64_t{1} << 63, false, 0},
        {pairing(stretches), 3, true, 3, true, 3},
        {pairing(stretches), 12, true, 12, false, 0},
        {pairing(stretches), 16, false, 0, true, 11},
        {pairing(stretches), 19, true, 16, true, 14},
    };
    for (const sides_case &c : cases) {
        const position_sides s = sides_at(c.b, c.position);
        EXPECT_EQ(s.has_a, c.has_a) << c.position;
        EXPECT_EQ(s.has_b, c.has_b) << c.position;
        if (c.has_a) {
            EXPECT_EQ(s.a, c.a) << c.position;
        }
        if (c.has_b) {
            EXPECT_EQ(s.b, c.b_offset) << c.position;
        }
    }
}

TEST(Shift, LabelAfterSideBsName) {
    EXPECT_EQ(shift_label(0), "");
    EXPECT_EQ(shift_label(512), " +0x200");
    EXPECT_EQ(shift_label(-16), " -0x10");
    EXPECT_EQ(shift_label(INT64_MIN), " -0x8000000000000000");
}

TEST(Shift, TheMapAndTheRegionsSeeBThroughTheShift) {
    std::string a(3000, '\0');
    std::mt19937 random(4);
    for (char &c : a) {
        c = static_cast<char>(random());
    }
    const std::string b = std::string(512, 'z') + a;
    file_pair files(a, b);
    // With the shift that lines them up, every cell is the same and there is
    // no region of differences.
    const uint64_t extent = compared_extent(a.size(), b.size(), 512);
    EXPECT_EQ(extent, 3000u);
    const auto states = compute_cell_states({files.fd_a, files.fd_b, 512}, 30, 100, 0, 4096);
    ASSERT_TRUE(finished(states));
    EXPECT_EQ(states.value, std::vector<uint8_t>(30, CELL_SAME));
    const search_result next = next_region({files.fd_a, files.fd_b, 512}, 0);
    EXPECT_EQ(next.outcome, task_outcome::finished);
    EXPECT_FALSE(next.found);
    // Without it, everything differs.
    const auto unshifted = compute_cell_states({files.fd_a, files.fd_b, 0}, 30, 117, 2, 4096);
    ASSERT_TRUE(finished(unshifted));
    EXPECT_EQ(unshifted.value[0], CELL_DIFFERENT);
}

TEST(Shift, TypedInTheSyntaxOfAnOffset) {
    struct typed_case {
        const char *text;
        std::optional<int64_t> shift;
    };
    const typed_case cases[] = {
        {"+0x200", 0x200},
        {"-100", -100},
        {"4096", 4096},
        {"0", 0},
        {"-0", 0},
        {"+0X1f", 31},
        {"64k", 65536}, // the size suffixes of the go-to text
        {"-1M", -1048576},
        {"+0x2k", 0x800},
        {"-0x8000000000000000", INT64_MIN},
        {"+0x7ffffffffffffffd", INT64_MAX - 2},
        {"0x7fffffffffffffff", INT64_MAX},
        {"0x8000000000000000", std::nullopt}, // past the largest shift
        {"-0x8000000000000001", std::nullopt},
        {"50%", std::nullopt}, // a share of the extent is no shift
        {"", std::nullopt},
        {"+", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const typed_case &c : cases) {
        EXPECT_EQ(parse_shift(c.text), c.shift) << c.text;
    }
}
