// Moved and copied blocks named after an alignment, on small pairs with
// small anchors: what is named, where, and that nothing unequal is.
#include "aligned_view.h"
#include "file_pair.h"
#include "named_blocks.h"

#include "texts.h"

#include <gtest/gtest.h>
#include <random>

namespace {

std::vector<named_block> named(const std::string &a, const std::string &b) {
    file_pair files(a, b);
    align_settings s;
    s.spacing = 64;
    s.chunk = 4096;
    const task_result<named_alignment> r = align_and_name(files.fd_a, files.fd_b, {}, s);
    EXPECT_TRUE(finished(r));
    for (const named_block &k : r.value.blocks) {
        EXPECT_EQ(a.compare(k.a, k.length, b, k.b, k.length), 0) << k.a << " " << k.b;
    }
    return r.value.blocks;
}

} // namespace

TEST(NamedBlocks, ABlockMovedIsNamedAtBothEnds) {
    const std::string p = noise(8000, 1);
    const std::string m = noise(3000, 2);
    const std::string q = noise(20000, 3);
    const std::string r = noise(5000, 4);
    EXPECT_EQ(named(p + m + q + r, p + q + m + r),
              (std::vector<named_block>{{block_kind::moved, 8000, 28000, 3000}}));
    // Moved towards the start: B's block comes first, A's stretch later.
    EXPECT_EQ(named(p + q + m + r, p + m + q + r),
              (std::vector<named_block>{{block_kind::moved, 28000, 8000, 3000}}));
}

TEST(NamedBlocks, ABlockCopiedNamesItsSourceStillPaired) {
    const std::string p = noise(8000, 5);
    const std::string c = noise(2000, 6);
    const std::string q = noise(20000, 7);
    EXPECT_EQ(named(p + c + q, p + c + q + c),
              (std::vector<named_block>{{block_kind::copy, 8000, 30000, 2000}}));
    // A copy among bytes inserted plainly: only the copied bytes are named.
    const std::string before = noise(500, 8);
    const std::string after = noise(700, 9);
    EXPECT_EQ(named(p + c + q, p + c + q.substr(0, 10000) + before + c + after + q.substr(10000)),
              (std::vector<named_block>{{block_kind::copy, 8000, 20500, 2000}}));
}

TEST(NamedBlocks, AMovedBlockChangedInsideIsNamedInPieces) {
    const std::string p = noise(8000, 10);
    std::string m = noise(3000, 11);
    const std::string q = noise(20000, 12);
    std::string changed = m;
    changed[1000] = static_cast<char>(m[1000] ^ 1);
    changed[2000] = static_cast<char>(m[2000] ^ 1);
    EXPECT_EQ(named(p + m + q, p + q + changed),
              (std::vector<named_block>{{block_kind::moved, 8000, 28000, 1000},
                                        {block_kind::moved, 9001, 29001, 999},
                                        {block_kind::moved, 10001, 30001, 999}}));
}

TEST(NamedBlocks, ASmallBlockMovedIsNamedWithoutAnAnchorInIt) {
    // A function of a rebuilt program moved elsewhere: too few bytes to hold
    // an anchor's window most of the time, yet removed at one place and
    // inserted at the other whole.
    for (const size_t n : {size_t{64}, size_t{90}, size_t{150}, size_t{400}}) {
        for (unsigned seed = 0; seed < 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "length " << n << " seed " << seed);
            const std::string p = noise(6000, 40 + seed);
            std::string m = noise(n, 50 + seed);
            const std::string q = noise(9000, 60 + seed);
            // Edges that cannot slide onto the bytes around them.
            m.front() = static_cast<char>(q.front() ^ 0x55);
            while (m.back() == p.back() || m.back() == q.back()) {
                ++m.back();
            }
            EXPECT_EQ(named(p + m + q, p + q + m),
                      (std::vector<named_block>{{block_kind::moved, 6000, 15000, n}}));
        }
    }
}

TEST(NamedBlocks, ABlockIsNamedWholeWhereItsGapsCouldStandElsewhere) {
    // Code moved: the function begins as the one after its old place does,
    // so the removal may stand 8 bytes later as well, where the insertion
    // may not. The block is named whole, its gaps placed to fit it.
    const std::string prologue = "\x55\x48\x89\xe5\x89\x7d\xec\x8b";
    for (const size_t n : {size_t{90}, size_t{3000}}) {
        SCOPED_TRACE(n);
        const std::string p = noise(6000, 70);
        std::string m = prologue + noise(n - prologue.size(), 71);
        const std::string q = prologue + noise(9000 - prologue.size(), 72);
        const std::string r = noise(5000, 73);
        while (m.back() == p.back() || m.back() == q.back()) {
            ++m.back();
        }
        EXPECT_EQ(named(p + m + q + r, p + q + m + r),
                  (std::vector<named_block>{{block_kind::moved, 6000, 15000, n}}));
    }
    // A file copied next to itself: the insertion may stand anywhere in
    // the repeated bytes, yet one copy is named, not two parts of one.
    const std::string p = noise(6000, 74);
    const std::string f = noise(20000, 75);
    const std::string q = noise(9000, 76);
    const std::vector<named_block> copies = named(p + f + q, p + f + f + q);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].kind, block_kind::copy);
    EXPECT_EQ(copies[0].length, f.size());
}

TEST(NamedBlocks, NothingIsNamedWithoutEqualBytes) {
    EXPECT_TRUE(named(noise(30000, 13), noise(30000, 14)).empty());
    const std::string a = noise(30000, 15);
    EXPECT_TRUE(named(a, a.substr(0, 10000) + noise(5000, 16) + a.substr(10000)).empty());
    // Shorter than a block: inserted plainly.
    const std::string short_copy = a.substr(100, 40);
    EXPECT_TRUE(named(a, a + short_copy).empty());
}

TEST(NamedBlocks, CountsOfNamedBytes) {
    const std::vector<named_block> blocks = {{block_kind::moved, 100, 5000, 200},
                                             {block_kind::copy, 0, 6000, 300},
                                             {block_kind::moved, 150, 7000, 200}};
    EXPECT_EQ(named_bytes(blocks), 700u);
    EXPECT_EQ(moved_away_bytes(blocks), 250u); // A's 100..350, 150..300 counted once
}

TEST(NamedBlocks, TheAlignmentTextFitsEightyColumnsWithTenDigitCounts) {
    const uint64_t big = 9'999'999'999;
    alignment_counts c{big, big, big, big};
    // As the bottom bar of an 80-column screen shows it (78 columns from column 2).
    const auto shown = [](const std::vector<std::string> &forms) {
        return fitting_form(forms, 78);
    };
    EXPECT_EQ(shown(alignment_text(0, {0, 0, 5, 0}, 0, 0, 0, 5)),
              "Aligned in 0 pieces: 0 changed, 5 inserted, 0 removed, 0 moved | A 0 B 5 bytes");
    // Moved bytes of B are no longer inserted, A's moved away no longer removed.
    EXPECT_EQ(shown(alignment_text(3, {3, 10, 500, 300}, 200, 100, 1000, 1200)),
              "3 pieces: 10 changed, 300 inserted, 200 removed, 200 moved | A 1000 B 1200");
    EXPECT_EQ(shown(alignment_text(big, c, big, 0, big, big)),
              "~9999999999 +0 -9999999999 >9999999999 | A 9999999999 B 9999999999");
    EXPECT_EQ(shown(alignment_text(big, {big, big, big, big}, 0, 0, big, big)),
              "~9999999999 +9999999999 -9999999999 >0 | A 9999999999 B 9999999999");
    EXPECT_EQ(shown(alignment_text(12, {12, 345, 6789, 0}, 0, 0, 123456, 130000)),
              "12 pieces: 345 changed, 6789 inserted, 0 removed, 0 moved | A 123456 B 130000");
}
