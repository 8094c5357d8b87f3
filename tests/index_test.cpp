// The difference index against the rules read literally, over small pairs
// with tiles shrunk to a few bytes and room for only a few exact regions, so
// that tiles straddle cell borders and regions are dropped and read again.
#include "diff_index.h"
#include "file_pair.h"
#include "region_reference.h"
#include "viewer.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

// Whether side b has a byte at position p when seen through `shift`.
bool b_has(const std::string &b, int64_t shift, uint64_t p) {
    const int64_t at = static_cast<int64_t>(p) + shift;
    return at >= 0 && at < static_cast<int64_t>(b.size());
}

uint64_t extent_of(const std::string &a, const std::string &b, int64_t shift) {
    return compared_extent(a.size(), b.size(), shift);
}

// The map's cell states read literally, position by position.
std::vector<uint8_t> reference_states(const std::string &a, const std::string &b, int64_t shift,
                                      int cell_count) {
    const uint64_t extent = extent_of(a, b, shift);
    const auto count = static_cast<uint64_t>(cell_count);
    std::vector<uint8_t> states(count, CELL_NO_DATA);
    uint64_t from = 0;
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t size = extent / count + (k < extent % count ? 1 : 0);
        if (size == 0) {
            break;
        }
        // Different when any position differs (a byte against a gap, or two
        // different bytes); else no data when a position holds neither
        // side's byte; else the same.
        bool differ = false;
        bool gap = false;
        for (uint64_t p = from; p < from + size; ++p) {
            const bool has_a = p < a.size();
            const bool has_b = b_has(b, shift, p);
            differ = differ || has_a != has_b ||
                     (has_a && a[p] != b[static_cast<size_t>(static_cast<int64_t>(p) + shift)]);
            gap = gap || (!has_a && !has_b);
        }
        states[k] = differ ? CELL_DIFFERENT : (gap ? CELL_NO_DATA : CELL_SAME);
        from += size;
    }
    return states;
}

uint64_t reference_differing(const std::string &a, const std::string &b, int64_t shift) {
    uint64_t n = 0;
    for (uint64_t p = 0; p < extent_of(a, b, shift); ++p) {
        const bool has_a = p < a.size();
        const bool has_b = b_has(b, shift, p);
        n += has_a != has_b ||
                     (has_a && a[p] != b[static_cast<size_t>(static_cast<int64_t>(p) + shift)])
                 ? 1u
                 : 0u;
    }
    return n;
}

std::string random_bytes(std::mt19937 &random, size_t n) {
    std::string s(n, '\0');
    for (char &c : s) {
        c = static_cast<char>(random() % 4); // equal by chance often enough to matter
    }
    return s;
}

// Pairs with differences in every pattern the rules care about: single
// bytes, gaps of 15 and 16 equal bytes, dense blocks that run over many
// tiles, a longer file's tail, and nothing at all.
std::vector<std::pair<std::string, std::string>> test_pairs() {
    std::mt19937 random(21);
    std::vector<std::pair<std::string, std::string>> pairs = {{"", ""}, {"", "abc"}};
    const std::string base(300, 'x');
    const auto changed = [&](std::initializer_list<size_t> at) {
        std::string s = base;
        for (size_t i : at) {
            s[i] = '#';
        }
        return s;
    };
    pairs.emplace_back(base, base);
    pairs.emplace_back(base, changed({0, 299}));
    pairs.emplace_back(base, changed({3, 19, 35, 52, 68, 85, 101, 118, 200}));
    pairs.emplace_back(base, changed({7, 8, 9, 10, 40, 57, 58, 75, 250}));
    pairs.emplace_back(base, base.substr(0, 170));
    pairs.emplace_back(changed({150, 160}), base.substr(0, 165));
    for (int i = 0; i < 8; ++i) {
        std::string a = random_bytes(random, 200 + random() % 300);
        std::string b = a;
        // Changed stretches of random length, some dense, some sparse.
        for (int k = 0; k < 6; ++k) {
            const size_t at = random() % b.size();
            const size_t length = 1 + random() % 80;
            const size_t step = 1 + random() % 20;
            for (size_t p = at; p < std::min(b.size(), at + length); p += step) {
                b[p] = static_cast<char>(b[p] + 1);
            }
        }
        if (i % 3 == 1) {
            b.resize(b.size() - random() % 60);
        } else if (i % 3 == 2) {
            b += random_bytes(random, random() % 50);
        }
        pairs.emplace_back(a, b);
    }
    return pairs;
}

std::string described(const std::vector<reference_region> &regions) {
    std::string s;
    for (const reference_region &g : regions) {
        s += std::to_string(g.start) + "-" + std::to_string(g.last) + " ";
    }
    return s;
}

std::string described(const std::vector<region> &regions) {
    std::string s;
    for (const region &g : regions) {
        s += std::to_string(g.start) + "-" + std::to_string(g.last) + " ";
    }
    return s;
}

struct index_case {
    uint64_t min_tile;
    size_t region_budget;
    size_t chunk;
};

// Tiles of 1 to 64 bytes; room for all regions, for four, for one.
const index_case INDEX_CASES[] = {
    {1, 1 << 20, 4096},
    {8, 1 << 20, 7},
    {16, 4 * sizeof(region), 4096},
    {8, sizeof(region), 64},
    {64, 2 * sizeof(region), 5},
};

diff_index index_of(const file_pair &files, int64_t shift, uint64_t extent, const index_case &c) {
    // The partition of the pass does not matter to the index: one cell per byte.
    const uint64_t cells = std::max<uint64_t>(extent, 1);
    auto pass =
        compare_pass({files.fd_a, files.fd_b, shift}, static_cast<int>(cells), extent / cells,
                     extent % cells, c.chunk, {}, {c.min_tile, c.region_budget});
    EXPECT_TRUE(finished(pass));
    return std::move(pass.value.index);
}

// The verdict in its longest form, as a wide bar shows it.
std::string longest_verdict(const diff_counts &counts, int64_t shift, uint64_t size_a,
                            uint64_t size_b) {
    return verdict_text(counts, shift, size_a, size_b).front();
}

} // namespace

TEST(DiffIndex, CountsAndEveryTilesRegionsAgreeWithTheRule) {
    bool dropped_some = false;
    for (const auto &[a, b] : test_pairs()) {
        file_pair files(a, b);
        for (int64_t shift : {0, 3, -5}) {
            const uint64_t extent = extent_of(a, b, shift);
            const auto want = reference_regions(a, b, shift);
            for (const index_case &c : INDEX_CASES) {
                const diff_index x = index_of(files, shift, extent, c);
                const std::string what = a + " | " + b + " shift " + std::to_string(shift) +
                                         " tile " + std::to_string(c.min_tile);
                ASSERT_EQ(x.counts.regions, want.size()) << what;
                EXPECT_EQ(x.counts.differing, reference_differing(a, b, shift)) << what;
                if (!want.empty()) {
                    EXPECT_EQ(x.counts.first, want.front().start) << what;
                    EXPECT_EQ(x.counts.last, want.back().last) << what;
                }
                EXPECT_LE(x.regions.size(), std::max<size_t>(2, c.region_budget / sizeof(region)));
                std::vector<region> all;
                for (uint64_t t = 0; t < x.tile_starts.size(); ++t) {
                    const auto got = tile_regions(x, {files.fd_a, files.fd_b, shift}, t);
                    EXPECT_EQ(got.size(), x.tile_starts[t]) << what << " tile " << t;
                    all.insert(all.end(), got.begin(), got.end());
                    dropped_some = dropped_some || x.tile_dropped[t];
                }
                EXPECT_EQ(described(all), described(want)) << what;
            }
        }
    }
    EXPECT_TRUE(dropped_some); // the bound forced drops
}

TEST(DiffIndex, NextAndPreviousFromEveryOffsetWithTheirNumbers) {
    for (const auto &[a, b] : test_pairs()) {
        file_pair files(a, b);
        for (int64_t shift : {0, -5}) {
            const pair_source source{files.fd_a, files.fd_b, shift};
            const uint64_t extent = extent_of(a, b, shift);
            const auto want = reference_regions(a, b, shift);
            for (const index_case &c : INDEX_CASES) {
                const diff_index x = index_of(files, shift, extent, c);
                for (uint64_t p = 0; p <= extent + 1; ++p) {
                    // "n" from p: the first region starting at or after p.
                    size_t i = 0;
                    while (i < want.size() && want[i].start < p) {
                        ++i;
                    }
                    const numbered_region n = next_indexed(x, source, p);
                    ASSERT_EQ(n.found, i < want.size()) << a << " | " << b << " from " << p;
                    if (n.found) {
                        EXPECT_EQ(n.number, i + 1) << p;
                        EXPECT_EQ(n.where.start, want[i].start) << p;
                        EXPECT_EQ(n.where.last, want[i].last) << a << " | " << b << " from " << p;
                    }
                    // "p" below p: the last region starting before p.
                    const numbered_region q = previous_indexed(x, source, p);
                    ASSERT_EQ(q.found, i > 0) << p;
                    if (q.found) {
                        EXPECT_EQ(q.number, i) << p;
                        EXPECT_EQ(q.where.start, want[i - 1].start) << p;
                        EXPECT_EQ(q.where.last, want[i - 1].last) << p;
                    }
                }
            }
        }
    }
}

TEST(DiffIndex, CellStatesFromTheTilesEqualAFullReadForManyPartitions) {
    for (const auto &[a, b] : test_pairs()) {
        file_pair files(a, b);
        for (int64_t shift : {0, 3, -5}) {
            const pair_source source{files.fd_a, files.fd_b, shift};
            const uint64_t extent = extent_of(a, b, shift);
            for (const index_case &c : INDEX_CASES) {
                const diff_index x = index_of(files, shift, extent, c);
                for (int cells : {1, 2, 3, 5, 7, 16, 30, 64, 100, 333, 1064}) {
                    const auto count = static_cast<uint64_t>(cells);
                    const auto states =
                        states_from_index(x, source, cells, extent / count, extent % count);
                    ASSERT_TRUE(finished(states));
                    EXPECT_EQ(states.value, reference_states(a, b, shift, cells))
                        << a << " | " << b << " shift " << shift << " cells " << cells << " tile "
                        << c.min_tile;
                    // And the pass itself, at that partition.
                    const auto pass = compare_pass(source, cells, extent / count, extent % count,
                                                   c.chunk, {}, {c.min_tile, c.region_budget});
                    ASSERT_TRUE(finished(pass));
                    EXPECT_EQ(pass.value.states, reference_states(a, b, shift, cells)) << cells;
                }
            }
        }
    }
}

TEST(DiffIndex, TilesReadOnlyWhereDifferencesStraddleACellBorder) {
    // A difference in the middle tile of three: a partition whose borders
    // fall only on tile edges, or only in tiles without differences, reads
    // nothing (the reads are stopped to tell); one that cuts the middle tile
    // reads it.
    std::string a(3 * 4096, 'x');
    std::string b = a;
    b[4096 + 100] = 'y';
    file_pair files(a, b);
    const pair_source source{files.fd_a, files.fd_b, 0};
    auto pass = compare_pass(source, 3, 4096, 0, 4096);
    ASSERT_TRUE(finished(pass));
    const diff_index &x = pass.value.index;
    ASSERT_EQ(x.tile_size, 4096u);
    int reads = 0;
    const task_progress count_reads = [&](uint64_t, uint64_t) { return ++reads, false; };
    EXPECT_TRUE(finished(states_from_index(x, source, 3, 4096, 0, count_reads)));
    EXPECT_TRUE(finished(states_from_index(x, source, 1, 3 * 4096, 0, count_reads)));
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(finished(states_from_index(x, source, 2, 6144, 0, count_reads)));
    EXPECT_EQ(reads, 1);
}

TEST(DiffIndex, TileSizesAndTheBoundAtAnySize) {
    EXPECT_EQ(tile_size_for(0), 4096u);
    EXPECT_EQ(tile_size_for(uint64_t{4} << 30), 4096u);
    EXPECT_EQ(tile_size_for((uint64_t{4} << 30) + 1), 8192u);
    EXPECT_EQ(tile_size_for(uint64_t{5} << 30), 8192u);
    EXPECT_EQ(tile_size_for(uint64_t{100} << 40), uint64_t{100} << 20);
    EXPECT_EQ(tile_size_for(UINT64_MAX) % 4096, 0u);
    EXPECT_GE(tile_size_for(UINT64_MAX), UINT64_MAX / MAX_TILES);
    for (uint64_t extent : {uint64_t{1} << 30, uint64_t{5} << 40, UINT64_MAX}) {
        index_builder b;
        index_begin(b, extent);
        EXPECT_LE(b.index.tile_starts.size(), MAX_TILES);
        // Regions one after another over the whole bound, and more.
        for (uint64_t p = 0; p < 3 * REGION_BUDGET_BYTES / sizeof(region); ++p) {
            index_one_side(b, p * 40, p * 40 + 1);
            index_neither(b, p * 40 + 1, p * 40 + 40);
        }
        const diff_index x = index_end(b);
        EXPECT_EQ(x.counts.regions, 3 * REGION_BUDGET_BYTES / sizeof(region));
        EXPECT_LE(index_bytes(x), size_t{24} << 20) << extent;
    }
}

TEST(DiffIndex, AChangedFileOrShiftMakesTheIndexStale) {
    const std::string a(5000, 'x');
    file_pair files(a, a);
    const pair_source source{files.fd_a, files.fd_b, 0};
    auto pass = compare_pass(source, 10, 500, 0, 4096);
    ASSERT_TRUE(finished(pass));
    EXPECT_TRUE(index_current(pass.value.index, source, 5000));
    EXPECT_FALSE(index_current(pass.value.index, {files.fd_a, files.fd_b, 1}, 5000));
    EXPECT_FALSE(index_current(pass.value.index, source, 4999));
    // A read that has since found A to end earlier: the same files, but the
    // index no longer says what the reads see.
    known_ends ends;
    ends.a = 4000;
    const pair_source learned{files.fd_a, files.fd_b, 0, &ends};
    EXPECT_TRUE(index_same_files(pass.value.index, learned, 5000));
    EXPECT_FALSE(index_current(pass.value.index, learned, 5000));
    // The pass that remakes it keeps what was learned of unchanged files.
    cell_map map;
    std::optional<diff_index> index = std::move(pass.value.index);
    ASSERT_EQ(build_cell_map(map, 10, 5, 5000, learned, {}, &index), task_outcome::finished);
    EXPECT_EQ(ends.a, 4000u);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->span_a.hi, 4000u);
    EXPECT_EQ(index->counts.regions, 1u); // B alone from 4000
    EXPECT_TRUE(index_current(*index, learned, 5000));
    // The same size, another modification time.
    ASSERT_EQ(pwrite(files.fd_b, "y", 1, 10), 1);
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(futimens(files.fd_b, times), 0);
    EXPECT_FALSE(index_current(*index, learned, 5000));
    EXPECT_FALSE(index_same_files(*index, learned, 5000));
}

TEST(DiffIndex, AStoppedPassLeavesNoIndex) {
    const std::string a(50000, 'x');
    file_pair files(a, a + "tail");
    const pair_source source{files.fd_a, files.fd_b, 0};
    cell_map map;
    std::optional<diff_index> index;
    ASSERT_EQ(build_cell_map(map, 76, 14, 50004, source, {}, &index), task_outcome::finished);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->counts.regions, 1u);
    // The shift changes; its pass is stopped part way.
    int calls = 0;
    EXPECT_EQ(build_cell_map(
                  map, 76, 14, 50004, {files.fd_a, files.fd_b, 1},
                  [&](uint64_t, uint64_t) { return ++calls < 2; }, &index),
              task_outcome::cancelled);
    EXPECT_FALSE(index);
}

TEST(DiffIndex, VerdictAndRegionTexts) {
    EXPECT_EQ(longest_verdict({}, 0, 100, 100), "Identical | A 100 B 100 bytes");
    EXPECT_EQ(longest_verdict({45, 1200, 0x1234, 0x9999}, 0, 1265648, 1265648),
              "Differ: first at 0x1234, 45 regions, 1200 bytes differ | A 1265648 B 1265648 "
              "bytes");
    EXPECT_EQ(longest_verdict({1, 1, 0, 0}, 0, 1, 2),
              "Differ: first at 0x0, 1 region, 1 byte differs | A 1 B 2 bytes");
    EXPECT_EQ(longest_verdict({}, 0x200, 30000, 30512),
              "Identical with B shifted +0x200 | A 30000 B 30512 bytes");
    EXPECT_EQ(longest_verdict({2, 20, 0x10, 0x40}, -0x10, 100, 84),
              "Differ with B shifted -0x10: first at 0x10, 2 regions, 20 bytes differ | A 100 "
              "B 84 bytes");
    EXPECT_EQ(longest_verdict({1, 10, 0x1a, 0x23}, -0x10, 100, 90),
              "Differ with B shifted -0x10: first at 0x1a, 1 region, 10 bytes differ | A 100 B 90 "
              "bytes");
    EXPECT_EQ(longest_verdict({UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX}, INT64_MIN,
                              UINT64_MAX, UINT64_MAX),
              "Differ with B shifted -0x8000000000000000: first at 0xffffffffffffffff, "
              "18446744073709551615 regions, 18446744073709551615 bytes differ | A "
              "18446744073709551615 B 18446744073709551615 bytes");
    EXPECT_EQ(region_text({true, {0x1234, 0x123c}, 3}, 45), "Region 3 of 45: 0x1234, 9 bytes");
    EXPECT_EQ(region_text({true, {0, 0}, 1}, 1), "Region 1 of 1: 0x0, 1 byte");
}
