// The alignment where it used to give up or go astray: no unique anchor,
// edges off by a few bytes, code moved inside a gap of equal length, a block
// swap, repeats, and more pieces than a fixed count. Each case names the
// regions or the counts that a byte-level diff of the pair gives.
#include "alignment.h"
#include "diff_index.h"
#include "file_pair.h"

#include <gtest/gtest.h>
#include <random>

namespace {

align_settings small(uint64_t exact_gap = uint64_t{64} << 10) {
    align_settings s;
    s.spacing = 64;
    s.chunk = 4096;
    s.exact_gap = exact_gap;
    return s;
}

struct outcome {
    std::vector<piece> pieces;
    std::vector<aligned_region> regions;
    alignment_counts counts;
};

outcome align(const std::string &a, const std::string &b, const align_settings &settings) {
    file_pair files(a, b);
    outcome o;
    const task_result<std::vector<piece>> pieces =
        align_files(files.fd_a, files.fd_b, {}, settings);
    EXPECT_TRUE(finished(pieces));
    o.pieces = pieces.value;
    const auto s = std::make_shared<const std::vector<stretch>>(
        alignment_stretches(o.pieces, a.size(), b.size()));
    const pair_source source{files.fd_a, files.fd_b, pairing(s)};
    // The one region scan and the one pass over the alignment's positions.
    pair_reader reader(source, 4096);
    EXPECT_EQ(scan_regions(reader, 0, reader.end(),
                           [&](const region &g, bool ended) {
                               if (ended) {
                                   o.regions.push_back(region_sides(*s, g.start, g.last));
                               }
                               return true;
                           }),
              task_outcome::finished);
    const auto pass = compare_pass(source, 1, position_count(*s), 0, 4096);
    EXPECT_TRUE(finished(pass));
    o.counts = counts_of(*s, o.pieces.size(), pass.value.index.counts);
    return o;
}

using regions = std::vector<aligned_region>;

// A text of one line repeated, `n` bytes long.
std::string repeated_text(size_t n) {
    const std::string line = "the same line of text, again and again\n";
    std::string s;
    while (s.size() < n) {
        s += line;
    }
    s.resize(n);
    return s;
}

} // namespace

TEST(AlignFaults, WithNoUniqueAnchorTheCommonHeadAndTailLineUp) {
    // A small file: too few bytes for an anchor.
    const std::string small_a = noise(100, 1);
    const std::string small_b = small_a.substr(0, 50) + "ABCDE" + small_a.substr(50);
    EXPECT_EQ(align(small_a, small_b, small()).regions, (regions{{50, 0, 50, 5}}));
    // A line inserted into text of one line repeated, far from both ends.
    const std::string text = repeated_text(100000);
    const std::string line = "A NEW LINE!!\n\n"; // 14 bytes, none like the text's first
    const std::string text_b = text.substr(0, 70000) + line + text.substr(70000);
    for (const uint64_t exact : {uint64_t{0}, uint64_t{64} << 10}) {
        SCOPED_TRACE(exact);
        const outcome o = align(text, text_b, small(exact));
        ASSERT_EQ(o.regions.size(), 1u);
        EXPECT_EQ(o.regions[0].a_length, 0u);
        EXPECT_EQ(o.regions[0].b_length, 14u);
        EXPECT_EQ(o.counts.changed, 0u);
    }
    // Bytes inserted into 50 repeated 4 KiB blocks.
    std::string blocks;
    const std::string block = noise(4096, 2);
    for (int i = 0; i < 50; ++i) {
        blocks += block;
    }
    const std::string blocks_b = blocks.substr(0, 102400) + noise(99, 3) + blocks.substr(102400);
    const outcome o = align(blocks, blocks_b, small(0));
    EXPECT_EQ(o.counts.changed, 0u);
    EXPECT_EQ(o.counts.inserted, 99u);
    EXPECT_EQ(o.counts.removed, 0u);
}

TEST(AlignFaults, EveryPieceBeginsAndEndsOnEqualBytes) {
    // Single edits of random files at random places, with the exact
    // alignment of small gaps and without it: each is found at its offsets.
    std::mt19937 random(4);
    for (const uint64_t exact : {uint64_t{0}, uint64_t{64} << 10}) {
        for (int trial = 0; trial < 40; ++trial) {
            const std::string a = noise(60000, 100 + static_cast<unsigned>(trial));
            const size_t at = 1 + random() % (a.size() - 2000);
            const size_t n = 1 + random() % 1200;
            std::string edit = noise(n, 200 + static_cast<unsigned>(trial));
            // Inserted bytes that could belong to either side would let the edge move.
            edit.front() = static_cast<char>(a[at] ^ 0x55);
            edit.back() = static_cast<char>(a[at - 1] ^ 0x55);
            SCOPED_TRACE(testing::Message() << "exact " << exact << " at " << at << " n " << n);
            const std::string inserted = a.substr(0, at) + edit + a.substr(at);
            EXPECT_EQ(align(a, inserted, small(exact)).regions, (regions{{at, 0, at, n}}));
            // Removed: A's first and last removed bytes differ from B's next one.
            std::string removal_a = a;
            removal_a[at] = static_cast<char>(a[at + n] ^ 0x55);
            removal_a[at + n - 1] = static_cast<char>(a[at - 1] ^ 0x55);
            const std::string removed = removal_a.substr(0, at) + removal_a.substr(at + n);
            EXPECT_EQ(align(removal_a, removed, small(exact)).regions, (regions{{at, n, at, 0}}));
        }
    }
}

TEST(AlignFaults, CodeMovedInsideAGapOfEqualLengthIsLinedUp) {
    // A function added before another; the padding after them absorbs the
    // growth, so the gap between anchors has one length on both sides.
    const std::string before = noise(100000, 5);
    const std::string after = noise(100000, 6);
    const std::string code = noise(300, 7);
    const std::string added = noise(94, 8);
    const std::string padding(200, '\0');
    const std::string a = before + code + padding + after;
    const std::string b = before + added + code + padding.substr(94) + after;
    const outcome o = align(a, b, small());
    EXPECT_EQ(o.counts.changed, 0u);
    EXPECT_EQ(o.counts.inserted, 94u);
    EXPECT_EQ(o.counts.removed, 94u);
}

TEST(AlignFaults, ABlockSwappedWithALargerOneLeavesTheLargerPaired) {
    const std::string s = noise(4096, 9);
    const std::string m = noise(4096, 10);
    const std::string t = noise(8192, 11);
    const outcome o = align(s + m + t, s + t + m, small(0));
    EXPECT_EQ(o.counts.changed, 0u);
    EXPECT_EQ(o.counts.inserted, 4096u);
    EXPECT_EQ(o.counts.removed, 4096u);
}

TEST(AlignFaults, BytesRepeatedNextToAnEditClipTheirRunInsteadOfDroppingIt) {
    const std::string a = noise(8192, 27);
    const std::string b =
        a.substr(0, 1024) + "WXYZ" + a.substr(1024, 1024) + a.substr(1848, 200) + a.substr(2048);
    for (const uint64_t exact : {uint64_t{0}, uint64_t{64} << 10}) {
        SCOPED_TRACE(exact);
        const outcome o = align(a, b, small(exact));
        EXPECT_EQ(o.counts.changed, 0u);
        EXPECT_EQ(o.counts.inserted, 204u);
        EXPECT_EQ(o.counts.removed, 0u);
        ASSERT_EQ(o.regions.size(), 2u);
        EXPECT_EQ(o.regions[0], (aligned_region{1024, 0, 1024, 4}));
    }
}

TEST(AlignFaults, ContentStoredTwiceIsAlignedWhereItsNeighboursPoint) {
    const std::string x = noise(20000, 12);
    const std::string a = x + x;
    const std::string b =
        a.substr(0, 7000) + "abc" + a.substr(7000, 23000) + "def" + a.substr(30000);
    align_settings few = small(0);
    few.max_matches = 16; // too few for every fingerprint seen twice on both sides
    EXPECT_EQ(align(a, b, few).regions, (regions{{7000, 0, 7000, 3}, {30000, 0, 30003, 3}}));
}

TEST(AlignFaults, PeriodicDataIsAlignedWhereItsNeighboursPoint) {
    const std::string unit = noise(4096, 13);
    std::string a;
    for (int i = 0; i < 64; ++i) {
        a += unit;
    }
    const std::string b = a.substr(0, 50000) + noise(10, 14) + a.substr(50000, 150000) +
                          noise(3, 15) + a.substr(200000);
    const outcome o = align(a, b, small(0));
    EXPECT_EQ(o.counts.changed, 0u);
    EXPECT_EQ(o.counts.inserted, 13u);
    EXPECT_EQ(o.counts.removed, 0u);
}

TEST(AlignFaults, PiecesAreBoundByMemoryNotByACount) {
    // A byte inserted every 80 bytes: a gap between anchors holds several.
    const std::string a = noise(2'000'000, 16);
    std::string b;
    b.reserve(a.size() + a.size() / 80);
    for (size_t i = 0; i < a.size(); i += 80) {
        b += a.substr(i, 80);
        b += static_cast<char>(a[i + 79] ^ 0x5a);
    }
    const outcome o = align(a, b, small());
    EXPECT_EQ(o.counts.inserted, a.size() / 80);
    EXPECT_EQ(o.counts.removed, 0u);
    EXPECT_EQ(o.counts.changed, 0u);
}

TEST(AlignFaults, AByteChangedInARunOfZerosIsOneChangedByte) {
    // As in an image stored without compression, one pixel changed: its
    // byte among zeros, and the checksums at the end. An insertion there and
    // a removal at the checksums, with the zeros between shifted by one,
    // would cost a byte more than the changes.
    const std::string head = noise(100, 17);
    const std::string zeros(4096, '\0');
    for (const size_t at : {size_t{0}, size_t{1}, size_t{2048}, size_t{4095}}) {
        for (const bool same_tail : {false, true}) {
            SCOPED_TRACE(testing::Message() << "at " << at << " same tail " << same_tail);
            std::string changed = zeros;
            changed[at] = '\x01';
            const std::string a = head + zeros + noise(8, 18);
            const std::string b = head + changed + noise(8, same_tail ? 18 : 19);
            const outcome o = align(a, b, small());
            EXPECT_EQ(o.counts.changed, same_tail ? 1u : 9u);
            EXPECT_EQ(o.counts.inserted, 0u);
            EXPECT_EQ(o.counts.removed, 0u);
            // Where the changed byte is next to the checksums, one region holds both.
            const uint64_t first = same_tail || at < 4095 ? 1 : 9;
            EXPECT_EQ(o.regions.front(), (aligned_region{100 + at, first, 100 + at, first}));
        }
    }
}
