// The shift: the extent and where side B's bytes stand, the label, and the
// choice of a shift that lines the files up.
#include "file_pair.h"
#include "shift.h"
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

TEST(Shift, LabelAfterSideBsName) {
    EXPECT_EQ(shift_label(0), "");
    EXPECT_EQ(shift_label(512), " +0x200");
    EXPECT_EQ(shift_label(-16), " -0x10");
    EXPECT_EQ(shift_label(INT64_MIN), " -0x8000000000000000");
}

TEST(Shift, TheNearestCandidateWins) {
    EXPECT_EQ(nearest_shift(0, {}), std::nullopt);
    EXPECT_EQ(nearest_shift(0, {0}), std::nullopt); // no change is no alignment
    EXPECT_EQ(nearest_shift(0, {500, -20, 512}), -20);
    EXPECT_EQ(nearest_shift(100, {90, 110}), 110); // as near: the larger
    EXPECT_EQ(nearest_shift(-5, {-7, 40}), -7);
}

TEST(Shift, AlignmentFindsInsertedAndMissingBytes) {
    std::string a(20000, '\0');
    std::mt19937 random(9);
    for (char &c : a) {
        c = static_cast<char>(random());
    }
    // B has 512 bytes inserted at 0; and, apart, B lacks 100 bytes of A at 8000.
    const std::string inserted = std::string(512, 'z') + a;
    const std::string missing = a.substr(0, 8000) + a.substr(8100);
    {
        file_pair files(a, inserted);
        EXPECT_EQ(find_alignment({files.fd_a, files.fd_b, 0}, 0), 512);
    }
    {
        file_pair files(a, missing);
        EXPECT_EQ(find_alignment({files.fd_a, files.fd_b, 0}, 8000), -100);
    }
    {
        // Lined up once (-100), B lacks 50 more bytes at 12000: from the next
        // difference the shift becomes -150.
        const std::string twice = a.substr(0, 8000) + a.substr(8100, 3900) + a.substr(12050);
        file_pair files(a, twice);
        const search_result d = first_difference({files.fd_a, files.fd_b, -100}, 8100);
        ASSERT_EQ(d.outcome, search_outcome::found);
        EXPECT_EQ(d.offset, 12000u);
        EXPECT_EQ(find_alignment({files.fd_a, files.fd_b, -100}, d.offset), -150);
    }
    {
        // A window that occurs several times in B's range: the nearest wins.
        const std::string pattern = a.substr(1000, 64);
        std::string b = a;
        b.replace(1000, 64, std::string(64, 'q'));
        b.replace(1000 + 300, 64, pattern);
        b.replace(1000 - 200, 64, pattern);
        file_pair files(a, b);
        EXPECT_EQ(find_alignment({files.fd_a, files.fd_b, 0}, 1000), -200);
    }
    {
        // Nothing lines up within 64 KiB: no shift.
        std::string other(20000, '\0');
        for (char &c : other) {
            c = static_cast<char>(random());
        }
        file_pair files(a, other);
        EXPECT_EQ(find_alignment({files.fd_a, files.fd_b, 0}, 0), std::nullopt);
    }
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
    ASSERT_TRUE(states);
    EXPECT_EQ(*states, std::vector<uint8_t>(30, CELL_SAME));
    EXPECT_EQ(next_region({files.fd_a, files.fd_b, 512}, 0).outcome, search_outcome::none);
    // Without it, everything differs.
    const auto unshifted = compute_cell_states({files.fd_a, files.fd_b, 0}, 30, 117, 2, 4096);
    ASSERT_TRUE(unshifted);
    EXPECT_EQ((*unshifted)[0], CELL_DIFFERENT);
}
