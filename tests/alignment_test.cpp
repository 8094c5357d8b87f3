// Aligning a whole pair: the chain of pieces, their exact edges, the gaps
// between them, and the regions of differences along an alignment.
#include "alignment.h"
#include "cell_map.h"
#include "diff_index.h"
#include "file_pair.h"
#include "region_reference.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Small files, small anchors: every rule shows on a few kilobytes.
align_settings small() {
    align_settings s;
    s.spacing = 64;
    s.chunk = 4096; // several reads per gap and per file
    return s;
}

std::vector<piece> align(const std::string &a, const std::string &b,
                         const align_settings &settings = small()) {
    file_pair files(a, b);
    const task_result<std::vector<piece>> pieces =
        align_files(files.fd_a, files.fd_b, {}, settings);
    EXPECT_TRUE(finished(pieces));
    return pieces.value;
}

// The pair read through the alignment's stretches.
pair_source through(const file_pair &files, const std::vector<stretch> &s,
                    known_ends *ends = nullptr) {
    return {files.fd_a, files.fd_b, pairing(std::make_shared<const std::vector<stretch>>(s)), ends};
}

// The alignment's counts from the one pass over its positions (the map of
// a single cell), as the viewer's "i" has them from its index.
alignment_counts counted_along(const pair_source &source, const std::vector<piece> &pieces,
                               const std::vector<stretch> &s) {
    const auto pass = compare_pass(source, 1, position_count(s), 0, 4096);
    EXPECT_TRUE(finished(pass));
    return counts_of(s, pieces.size(), pass.value.index.counts);
}

alignment_counts pair_counts(const std::string &a, const std::string &b,
                             const std::vector<piece> &pieces) {
    file_pair files(a, b);
    const std::vector<stretch> s = alignment_stretches(pieces, a.size(), b.size());
    return counted_along(through(files, s), pieces, s);
}

std::vector<aligned_region> regions_of(const std::string &a, const std::string &b,
                                       const std::vector<piece> &pieces) {
    file_pair files(a, b);
    std::vector<aligned_region> found;
    const std::vector<stretch> s = alignment_stretches(pieces, a.size(), b.size());
    pair_reader reader(through(files, s), 4096);
    EXPECT_EQ(scan_regions(reader, 0, reader.end(),
                           [&](const region &g, bool ended) {
                               if (ended) {
                                   found.push_back(region_sides(s, g.start, g.last));
                               }
                               return true;
                           }),
              task_outcome::finished);
    return found;
}

} // namespace

TEST(Alignment, SpacingFollowsTheMemoryBound) {
    const uint64_t GiB = uint64_t{1} << 30;
    EXPECT_EQ(anchor_spacing(0, 0), 64u);
    EXPECT_EQ(anchor_spacing(5'000'000, 5'000'000), 64u);
    EXPECT_EQ(anchor_spacing(GiB, GiB), 1024u);
    EXPECT_EQ(anchor_spacing(5 * GiB, 5 * GiB), 4096u);
}

TEST(Alignment, HeaderInsertedInFrontIsOnePieceExactly) {
    const std::string a = noise(40000, 1);
    const std::string b = noise(1000, 2) + a;
    const std::vector<piece> expected = {{0, 1000, 40000}};
    EXPECT_EQ(align(a, b), expected);
    // Removed from the front: the other way round.
    EXPECT_EQ(align(b, a), (std::vector<piece>{{1000, 0, 40000}}));
    // Anchors so few that they are thinned out while the files are read.
    align_settings sparse = small();
    sparse.max_anchors = 64;
    EXPECT_EQ(align(a, b, sparse), expected);
}

TEST(Alignment, InsertionsAndRemovalsHaveExactEdges) {
    const std::string p = noise(20000, 3);
    const std::string q = noise(20000, 4);
    std::string inserted = noise(300, 5);
    // Bytes that could belong to either side would let the edge move.
    inserted.front() = static_cast<char>(q.front() ^ 0x55);
    inserted.back() = static_cast<char>(p.back() ^ 0x55);
    const std::vector<piece> expected = {{0, 0, 20000}, {20000, 20300, 20000}};
    EXPECT_EQ(align(p + q, p + inserted + q), expected);
    EXPECT_EQ(align(p + inserted + q, p + q),
              (std::vector<piece>{{0, 0, 20000}, {20300, 20000, 20000}}));
    // Within 3 bytes of the end and at the very end.
    EXPECT_EQ(align(p + q, p + q.substr(0, 19997) + "xyz" + q.substr(19997)),
              (std::vector<piece>{{0, 0, 39997}, {39997, 40000, 3}}));
    EXPECT_EQ(align(p, p + "tail"), (std::vector<piece>{{0, 0, 20000}}));
}

TEST(Alignment, ReplacedBytesStayPairedInOnePiece) {
    std::string a = noise(50000, 6);
    std::string b = a;
    const std::string r = noise(3000, 7);
    b.replace(0, 10, r.substr(0, 10));       // at the very start
    b.replace(12000, 3000, r);               // longer than the anchor spacing
    b[30000] = 'x';                          // one byte
    b.replace(49990, 10, r.substr(100, 10)); // at the very end
    const std::vector<piece> pieces = align(a, b);
    EXPECT_EQ(pieces, (std::vector<piece>{{0, 0, 50000}}));
    const alignment_counts c = pair_counts(a, b, pieces);
    EXPECT_EQ(c.inserted, 0u);
    EXPECT_EQ(c.removed, 0u);
    EXPECT_GE(c.changed, 3000u);
    EXPECT_LE(c.changed, 3021u);
}

TEST(Alignment, AShortMatchAtAnotherShiftBringsNoGap) {
    // Among replaced bytes B holds 300 of A's replaced bytes 1000 places on:
    // pairing them would cost an insertion and a removal of 1000 bytes each.
    const std::string a = noise(50000, 30);
    std::string b = a;
    b.replace(20000, 5000, noise(5000, 31));
    b.replace(22000, 300, a.substr(21000, 300));
    const std::vector<piece> pieces = align(a, b);
    EXPECT_EQ(pieces, (std::vector<piece>{{0, 0, 50000}}));
    // The same bytes where the shift lies on the neighbours' way (bytes
    // inserted before them and removed after) stay a piece of their own.
    const std::string moved =
        a.substr(0, 20000) + noise(1000, 32) + a.substr(20000, 3000) + a.substr(24000);
    EXPECT_EQ(align(a, moved).size(), 3u);
}

TEST(Alignment, AShorterReplacementIsPairedAsFarAsItGoes) {
    const std::string p = noise(20000, 8);
    const std::string q = noise(20000, 9);
    const std::string r = noise(1000, 10);
    const std::string shorter = noise(600, 11);
    const std::vector<piece> pieces = align(p + r + q, p + shorter + q);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].a, 0u);
    EXPECT_EQ(pieces[1].a + pieces[1].length, 41000u);
    const alignment_counts c = pair_counts(p + r + q, p + shorter + q, pieces);
    EXPECT_EQ(c.removed, 400u);
    EXPECT_EQ(c.inserted, 0u);
    EXPECT_LE(c.changed, 600u);
    EXPECT_GE(c.changed, 590u);
}

TEST(Alignment, TarLikeMembersGrownLineUpWithNothingElseMoved) {
    // Members of 512-byte blocks: a header naming the size, the data, padding.
    const auto member = [](int i, size_t size, const std::string &data) {
        std::string header(512, '\0');
        const std::string text = "member" + std::to_string(i) + " size " + std::to_string(size);
        header.replace(0, text.size(), text);
        std::string m = header + data.substr(0, size);
        m.resize((m.size() + 511) / 512 * 512, '\0');
        return m;
    };
    std::string a;
    std::string b;
    uint64_t grown = 0;
    for (int i = 0; i < 8; ++i) {
        const std::string data = noise(20000, 20 + static_cast<unsigned>(i));
        const size_t size = 5000 + 1000 * static_cast<size_t>(i);
        const size_t more = i % 3 == 0 ? 700 + 100 * static_cast<size_t>(i) : 0;
        a += member(i, size, data);
        b += member(i, size + more, data);
        grown += more;
    }
    const std::vector<piece> pieces = align(a, b);
    EXPECT_EQ(pieces.size(), 4u); // three members grew
    const alignment_counts c = pair_counts(a, b, pieces);
    EXPECT_EQ(c.removed, 0u);
    EXPECT_EQ(c.inserted, b.size() - a.size());
    EXPECT_GE(c.inserted, grown);
    // Only the size fields and the zero padding that data now covers differ.
    EXPECT_LE(c.changed, 3 * (4 + 512));
}

TEST(Alignment, TheChainKeepsTheLargerOfTwoOrders) {
    const std::string x = noise(20000, 12);
    const std::string y = noise(5000, 13);
    const std::string z = noise(20000, 14);
    // y moved from before z to after it: z is the larger, so y is the one moved.
    const std::vector<piece> pieces = align(x + y + z, x + z + y);
    EXPECT_EQ(pieces, (std::vector<piece>{{0, 0, 20000}, {25000, 20000, 20000}}));
    const alignment_counts c = pair_counts(x + y + z, x + z + y, pieces);
    EXPECT_EQ(c.removed, 5000u);
    EXPECT_EQ(c.inserted, 5000u);
    EXPECT_EQ(c.changed, 0u);
}

TEST(Alignment, NothingLinesUpInUnrelatedOrRepetitiveData) {
    EXPECT_TRUE(align(noise(30000, 15), noise(30000, 16)).empty());
    EXPECT_TRUE(align("", noise(100, 17)).empty());
    EXPECT_TRUE(align(noise(100, 17), "").empty());
    // Zeros give no unique anchor; paired as far as both go, nothing is invented.
    const std::string zeros(100000, '\0');
    const std::vector<piece> pieces = align(zeros, zeros + std::string(1000, '\0'));
    const alignment_counts c = pair_counts(zeros, zeros + std::string(1000, '\0'), pieces);
    EXPECT_EQ(c.changed, 0u);
    EXPECT_EQ(c.removed, 0u);
    EXPECT_EQ(c.inserted, 1000u);
}

TEST(Alignment, ACancelStopsIt) {
    const std::string a = noise(200000, 18);
    file_pair files(a, a);
    align_settings s = small();
    EXPECT_EQ(align_files(
                  files.fd_a, files.fd_b, [](uint64_t, uint64_t) { return false; }, s)
                  .outcome,
              task_outcome::cancelled);
}

TEST(Alignment, PositionsAndTheirStretches) {
    const std::vector<stretch> s = alignment_stretches({{0, 5, 10}, {14, 15, 6}}, 20, 21);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].kind, stretch_kind::b_only); // B's first 5 bytes inserted
    EXPECT_EQ(s[0].length, 5u);
    EXPECT_EQ(s[1].kind, stretch_kind::paired);
    EXPECT_EQ(s[2].kind, stretch_kind::a_only); // A's 10..13 removed
    EXPECT_EQ(s[2].position, 15u);
    EXPECT_EQ(s[2].b, 15u); // B's next byte
    EXPECT_EQ(s[3].position, 19u);
    EXPECT_EQ(position_count(s), 25u);
    EXPECT_EQ(stretch_at(s, 0), 0u);
    EXPECT_EQ(stretch_at(s, 18), 2u);
    EXPECT_EQ(stretch_at(s, 19), 3u);
    EXPECT_EQ(stretch_at(s, 1000), 3u);
    // No piece: paired as far as both go, the rest of the longer against gaps.
    const std::vector<stretch> none = alignment_stretches({}, 3, 5);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0].kind, stretch_kind::paired);
    EXPECT_EQ(none[0].length, 3u);
    EXPECT_EQ(none[1].kind, stretch_kind::b_only);
    EXPECT_TRUE(alignment_stretches({}, 0, 0).empty());
}

TEST(Alignment, RegionsFollowTheSixteenPositionRule) {
    std::string a(100, 'a');
    std::string b(100, 'a');
    b[10] = 'x';
    b[26] = 'x';                        // 15 equal positions between: one region with the first
    b[43] = 'x';                        // 16 between: a region of its own
    b.insert(60, std::string(40, 'I')); // longer than the rule's 16 positions
    a.erase(90, 5);                     // A lacks 5 of B's bytes near its end...
    a.insert(90, "RR");                 // ... and has 2 of its own there: replaced
    const std::vector<piece> pieces = {{0, 0, 60}, {60, 100, 30}, {92, 135, 5}};
    const std::vector<aligned_region> expected = {
        {10, 17, 10, 17}, {43, 1, 43, 1}, {60, 0, 60, 40}, {90, 2, 130, 5}};
    EXPECT_EQ(regions_of(a, b, pieces), expected);
    EXPECT_TRUE(regions_of(a, a, {{0, 0, a.size()}}).empty());
}

TEST(Alignment, NextAndPreviousRegionsAgreeWithTheScanInAnyWindows) {
    // The pair of the rule above: its regions start at positions 10, 43, 60
    // and 130. Windows of 5 positions are far shorter than a region's gap.
    std::string a(100, 'a');
    std::string b(100, 'a');
    b[10] = b[26] = b[43] = 'x';
    b.insert(60, std::string(40, 'I'));
    a.replace(90, 5, "RR");
    const std::vector<piece> pieces = {{0, 0, 60}, {60, 100, 30}, {92, 135, 5}};
    const std::vector<stretch> s = alignment_stretches(pieces, a.size(), b.size());
    file_pair files(a, b);
    const uint64_t starts[] = {10, 43, 60, 130};
    for (const size_t chunk : {size_t{5}, size_t{4096}}) {
        for (uint64_t p = 0; p <= position_count(s); ++p) {
            const search_result next = next_region(through(files, s), p, chunk);
            const search_result previous = previous_region(through(files, s), p, chunk);
            const auto after = std::find_if(std::begin(starts), std::end(starts),
                                            [&](uint64_t x) { return x >= p; });
            const auto below = std::find_if(std::rbegin(starts), std::rend(starts),
                                            [&](uint64_t x) { return x < p; });
            EXPECT_EQ(next.found, after != std::end(starts)) << p << " " << chunk;
            if (next.found && after != std::end(starts)) {
                EXPECT_EQ(next.offset, *after) << p << " " << chunk;
            }
            EXPECT_EQ(previous.found, below != std::rend(starts)) << p << " " << chunk;
            if (previous.found && below != std::rend(starts)) {
                EXPECT_EQ(previous.offset, *below) << p << " " << chunk;
            }
        }
    }
}

TEST(Alignment, WhatStandsAtEachPosition) {
    // B has "xy" inserted before A's offset 3, and lacks A's offsets 6 and 7.
    const std::string a = "abcdefghij";
    const std::string b = "abcxydefij";
    const std::vector<piece> pieces = {{0, 0, 3}, {3, 5, 3}, {8, 8, 2}};
    const std::vector<stretch> s = alignment_stretches(pieces, a.size(), b.size());
    ASSERT_EQ(position_count(s), 12u);
    struct at_case {
        uint64_t position;
        position_sides sides;
    };
    const at_case cases[] = {
        {0, {true, 0, true, 0}},      {3, {false, 3, true, 3}},
        {4, {false, 3, true, 4}},     {5, {true, 3, true, 5}},
        {8, {true, 6, false, 8}},     {9, {true, 7, false, 8}},
        {10, {true, 8, true, 8}},     {11, {true, 9, true, 9}},
        {12, {false, 10, false, 10}}, // past the end: both sides' next bytes
    };
    for (const at_case &c : cases) {
        const position_sides got = sides_at(s, c.position);
        EXPECT_EQ(got.has_a, c.sides.has_a) << c.position;
        EXPECT_EQ(got.a, c.sides.a) << c.position;
        EXPECT_EQ(got.has_b, c.sides.has_b) << c.position;
        EXPECT_EQ(got.b, c.sides.b) << c.position;
    }
    const uint64_t a_positions[] = {0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12};
    const uint64_t b_positions[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12};
    for (uint64_t o = 0; o <= 10; ++o) {
        EXPECT_EQ(position_of_a(s, o), a_positions[o]) << o;
        EXPECT_EQ(position_of_b(s, o), b_positions[o]) << o;
    }
    file_pair files(a, b);
    const position_bytes bytes = read_positions(through(files, s), 2, 12);
    std::string shown_a;
    std::string shown_b;
    for (size_t i = 0; i < 12; ++i) {
        shown_a += bytes.sides[i].has_a ? static_cast<char>(bytes.a[i]) : '_';
        shown_b += bytes.sides[i].has_b ? static_cast<char>(bytes.b[i]) : '_';
    }
    EXPECT_EQ(shown_a, "c__defghij__");
    EXPECT_EQ(shown_b, "cxydef__ij__");
    // The map: first two positions a cell, then one; then one a cell with
    // the last cells empty.
    const auto states = compute_cell_states(through(files, s), 8, 1, 4, 4096);
    ASSERT_TRUE(finished(states));
    EXPECT_EQ(states.value, (std::vector<uint8_t>{1, 2, 2, 1, 2, 2, 1, 1}));
    const auto single = compute_cell_states(through(files, s), 14, 0, 12, 4096);
    ASSERT_TRUE(finished(single));
    EXPECT_EQ(single.value, (std::vector<uint8_t>{1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 1, 1, 3, 3}));
    const alignment_counts counts = counted_along(through(files, s), pieces, s);
    EXPECT_EQ(counts.inserted, 2u);
    EXPECT_EQ(counts.removed, 2u);
    EXPECT_EQ(counts.changed, 0u);
}

TEST(Alignment, AFileKnownToEndEarlyEndsThereForTheRowsTheMapAndTheSearches) {
    // B is A with two bytes put in front; A is known to stop delivering at
    // its offset 25, as a read error met earlier in the session would leave it.
    const std::string a = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    const std::string b = "XY" + a;
    const std::vector<piece> pieces = {{0, 2, a.size()}};
    const std::vector<stretch> s = alignment_stretches(pieces, a.size(), b.size());
    file_pair files(a, b);
    known_ends ends;
    ends.a = 25;
    const pair_source source = through(files, s, &ends);
    const position_bytes bytes = read_positions(source, 0, position_count(s));
    std::string shown_a;
    for (size_t i = 0; i < bytes.sides.size(); ++i) {
        shown_a += bytes.sides[i].has_a ? static_cast<char>(bytes.a[i]) : '_';
    }
    EXPECT_EQ(shown_a, "__" + a.substr(0, 25) + std::string(15, '_'));
    const auto states = compute_cell_states(source, 21, 2, 0, 4096);
    ASSERT_TRUE(finished(states));
    std::vector<uint8_t> expected(21, CELL_DIFFERENT); // two positions a cell
    std::fill(expected.begin() + 1, expected.begin() + 13, CELL_SAME);
    EXPECT_EQ(states.value, expected);
    const alignment_counts counted = counted_along(source, pieces, s);
    EXPECT_EQ(counted.changed, 15u);
    EXPECT_EQ(counted.inserted, 2u);
    std::vector<uint64_t> starts;
    pair_reader reader(source, 4096);
    EXPECT_EQ(scan_regions(reader, 0, reader.end(),
                           [&](const region &g, bool ended) {
                               if (!ended) {
                                   starts.push_back(g.start);
                               }
                               return true;
                           }),
              task_outcome::finished);
    EXPECT_EQ(starts, (std::vector<uint64_t>{0, 27}));

    // A file that holds less than the alignment expected (here: cut short
    // on disk) ends there for the rows read since.
    ends = {};
    ASSERT_EQ(ftruncate(files.fd_a, 15), 0);
    const position_bytes cut = read_positions(source, 0, position_count(s));
    std::string cut_a;
    for (size_t i = 0; i < cut.sides.size(); ++i) {
        cut_a += cut.sides[i].has_a ? static_cast<char>(cut.a[i]) : '_';
    }
    EXPECT_EQ(cut_a, "__" + a.substr(0, 15) + std::string(25, '_'));
}

TEST(Alignment, RandomPairingsOfManyStretchesFollowTheRulesReadLiterally) {
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        // Stretches of random kinds and lengths over two random files, with
        // few byte values so that equal bytes and gaps of every length come.
        std::vector<piece> pieces;
        uint64_t a = 0;
        uint64_t b = 0;
        for (int k = 0; k < 12; ++k) {
            a += random() % 20;
            b += random() % 20;
            const uint64_t length = 1 + random() % 60;
            pieces.push_back({a, b, length});
            a += length;
            b += length;
        }
        std::string file_a(a + random() % 20, '\0');
        std::string file_b(b + random() % 20, '\0');
        for (char &c : file_a) {
            c = static_cast<char>('a' + random() % 2);
        }
        for (char &c : file_b) {
            c = static_cast<char>('a' + random() % 2 + (random() % 8 == 0 ? 1 : 0));
        }
        const std::vector<stretch> s = alignment_stretches(pieces, file_a.size(), file_b.size());
        std::vector<reference_position> positions;
        for (uint64_t p = 0; p < position_count(s); ++p) {
            const position_sides at = sides_at(s, p);
            positions.push_back({at.has_a ? static_cast<uint8_t>(file_a[at.a]) : -1,
                                 at.has_b ? static_cast<uint8_t>(file_b[at.b]) : -1});
        }
        const std::vector<reference_region> want = reference_regions_of(positions);
        file_pair files(file_a, file_b);
        for (const size_t chunk : {size_t{5}, size_t{64}, size_t{4096}}) {
            pair_reader reader(through(files, s), chunk);
            std::vector<reference_region> got;
            scan_regions(reader, 0, reader.end(), [&](const region &g, bool ended) {
                if (ended) {
                    got.push_back({g.start, g.last});
                }
                return true;
            });
            EXPECT_EQ(got, want) << round << " " << chunk;
        }
        // The pass: the map's cells position by position, and the index
        // numbering the same regions.
        const int cells = 1 + static_cast<int>(random() % 40);
        const uint64_t extent = position_count(s);
        const auto count = static_cast<uint64_t>(cells);
        const auto pass = compare_pass(through(files, s), cells, extent / count, extent % count, 64,
                                       {}, {1 + random() % 8, 2 * sizeof(region)});
        ASSERT_TRUE(finished(pass));
        std::vector<uint8_t> states(count, CELL_NO_DATA);
        for (uint64_t k = 0, from = 0; k < count; ++k) {
            const uint64_t size = extent / count + (k < extent % count ? 1 : 0);
            for (uint64_t p = from; p < from + size; ++p) {
                states[k] = positions[p].a != positions[p].b || states[k] == CELL_DIFFERENT
                                ? CELL_DIFFERENT
                                : CELL_SAME;
            }
            from += size;
        }
        EXPECT_EQ(pass.value.states, states) << round;
        EXPECT_EQ(pass.value.index.counts.regions, want.size()) << round;
        for (size_t i = 0; i < want.size(); ++i) {
            const numbered_region r = next_indexed(pass.value.index, through(files, s),
                                                   i == 0 ? 0 : want[i - 1].start + 1);
            ASSERT_TRUE(r.found) << round << " " << i;
            EXPECT_EQ(r.number, i + 1);
            EXPECT_EQ(r.where.start, want[i].start);
            EXPECT_EQ(r.where.last, want[i].last);
        }
    }
}
