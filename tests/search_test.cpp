// Regions of differences and the searches for the next and the previous one,
// against the region rule read literally.
#include "diff_search.h"
#include "file_pair.h"
#include "region_reference.h"
#include "viewer.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

std::vector<reference_region> scanned(const file_pair &files, int64_t shift, size_t chunk) {
    pair_reader r({files.fd_a, files.fd_b, shift}, chunk);
    std::vector<reference_region> regions;
    uint64_t started = 0;
    scan_regions(r, 0, r.end(), [&](const region &g, bool ended) {
        if (!ended) {
            started = g.start;
        } else {
            EXPECT_EQ(g.start, started);
            regions.push_back({g.start, g.last});
        }
        return true;
    });
    return regions;
}

std::string described(const std::vector<reference_region> &regions) {
    std::string s;
    for (const reference_region &g : regions) {
        s += std::to_string(g.start) + "-" + std::to_string(g.last) + " ";
    }
    return s;
}

// Pairs whose regions show the rule's edges.
std::vector<std::pair<std::string, std::string>> crafted_pairs() {
    const std::string base = "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    const auto with = [&](std::initializer_list<size_t> changed) {
        std::string s = base;
        for (size_t i : changed) {
            s[i] = '#';
        }
        return s;
    };
    std::string random_block = base;
    std::mt19937 random(7);
    for (size_t i = 10; i < 40; ++i) {
        random_block[i] = static_cast<char>(random());
    }
    return {
        {base, base},                     // no difference
        {base, with({17})},               // one byte
        {base, with({0, 55})},            // the first and the last byte
        {base, with({3, 19})},            // 15 equal offsets between: one region
        {base, with({3, 20})},            // 16 equal offsets between: two regions
        {base, with({3, 19, 35, 52})},    // a chain of gaps of 15
        {base, random_block},             // a changed block with equal bytes by chance
        {base, base.substr(0, 30)},       // prefix: the tail is a region
        {with({28}), base.substr(0, 30)}, // a difference just before the tail joins it
        {with({13}), base.substr(0, 30)}, // 16 equal offsets before the tail: apart
        {"", ""},                         // both empty
        {"", "abc"},                      // one empty
        {std::string(40, 'x'), std::string(40, 'y')},
    };
}

// Bytes that are mostly the same letter, with a random byte here and there:
// two of them differ in scattered regions that come and go.
std::string random_bytes_for_streams(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string s(n, 'e');
    for (size_t i = 0; i < n; ++i) {
        if (random() % 40 == 0) {
            s[i] = static_cast<char>(random());
        }
    }
    return s;
}

} // namespace

TEST(Regions, ScansAgreeWithTheRuleForEveryChunkAndShift) {
    for (const auto &[a, b] : crafted_pairs()) {
        file_pair files(a, b);
        for (int64_t shift : {0, 1, -1, 5, -5, 40, -40, 100, -100}) {
            const auto want = reference_regions(a, b, shift);
            for (size_t chunk : {size_t{1}, size_t{3}, size_t{8}, size_t{4096}}) {
                EXPECT_EQ(described(scanned(files, shift, chunk)), described(want))
                    << a << " | " << b << " shift " << shift << " chunk " << chunk;
            }
        }
    }
}

TEST(Regions, StreamScansAgreeWithTheRuleForEveryChunk) {
    std::vector<std::pair<std::string, std::string>> pairs = crafted_pairs();
    pairs.emplace_back(random_bytes_for_streams(3000, 1), random_bytes_for_streams(2000, 2));
    for (const auto &[a, b] : pairs) {
        file_pair files(a, b);
        const auto want = reference_regions(a, b);
        // Read front to back; a side that is a file may tell its size, which
        // spares reading its tail past the other's end.
        for (int sizes = 0; sizes < 4; ++sizes) {
            for (size_t chunk : {size_t{1}, size_t{3}, size_t{8}, size_t{4096}}) {
                lseek(files.fd_a, 0, SEEK_SET);
                lseek(files.fd_b, 0, SEEK_SET);
                stream_pair pair{files.fd_a, files.fd_b};
                if ((sizes & 1) != 0) {
                    pair.size_a = a.size();
                }
                if ((sizes & 2) != 0) {
                    pair.size_b = b.size();
                }
                std::vector<reference_region> got;
                const task_outcome o =
                    scan_stream_regions(pair, chunk, [&](const region &g, bool ended) {
                        if (ended) {
                            got.push_back({g.start, g.last});
                        }
                        return true;
                    });
                EXPECT_EQ(o, task_outcome::finished);
                EXPECT_EQ(described(got), described(want))
                    << a.size() << " | " << b.size() << " chunk " << chunk << " sizes " << sizes;
                EXPECT_EQ(pair.end_a, a.size());
                EXPECT_EQ(pair.end_b, b.size());
            }
        }
    }
}

TEST(Regions, NextAndPreviousFindTheNearestStartsFromEveryOffset) {
    for (const auto &[a, b] : crafted_pairs()) {
        file_pair files(a, b);
        for (int64_t shift : {0, 3, -3}) {
            const auto regions = reference_regions(a, b, shift);
            const auto extent = static_cast<uint64_t>(std::max<int64_t>(
                {static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()) - shift, 0}));
            for (size_t chunk : {size_t{1}, size_t{5}, size_t{4096}}) {
                for (uint64_t top = 0; top <= extent + 2; ++top) {
                    const pair_source source{files.fd_a, files.fd_b, shift};
                    // "n" from top: the smallest start above it; "p": the largest below.
                    long next = -1;
                    long previous = -1;
                    for (const reference_region &g : regions) {
                        if (g.start > top && next < 0) {
                            next = static_cast<long>(g.start);
                        }
                        if (g.start < top) {
                            previous = static_cast<long>(g.start);
                        }
                    }
                    const search_result n = next_region(source, top + 1, chunk);
                    const search_result p = previous_region(source, top, chunk);
                    const std::string where = a + " | " + b + " shift " + std::to_string(shift) +
                                              " chunk " + std::to_string(chunk) + " top " +
                                              std::to_string(top);
                    EXPECT_EQ(n.found ? static_cast<long>(n.offset) : -1, next) << where;
                    EXPECT_EQ(p.found ? static_cast<long>(p.offset) : -1, previous) << where;
                }
            }
        }
    }
}

TEST(Regions, AChangedBlockOfRandomBytesIsOneRegionAcrossChunkEdges) {
    // 4 KiB of random bytes changed in the middle of a megabyte: equal bytes
    // by chance inside the block never split it, also across chunk edges.
    std::string a(1 << 20, '\0');
    std::mt19937 random(1);
    for (char &c : a) {
        c = static_cast<char>(random());
    }
    std::string b = a;
    for (size_t i = 300000; i < 300000 + 4096; ++i) {
        b[i] = static_cast<char>(random());
    }
    file_pair files(a, b);
    const auto want = reference_regions(a, b);
    ASSERT_EQ(want.size(), 1u);
    for (size_t chunk : {size_t{1000}, size_t{4096}, SEARCH_CHUNK}) {
        EXPECT_EQ(described(scanned(files, 0, chunk)), described(want)) << chunk;
        const search_result n = next_region({files.fd_a, files.fd_b}, 300001, chunk);
        EXPECT_EQ(n.outcome, task_outcome::finished) << chunk;
        EXPECT_FALSE(n.found) << chunk;
        const search_result p = previous_region({files.fd_a, files.fd_b}, 302000, chunk);
        EXPECT_EQ(p.offset, want[0].start) << chunk;
    }
}

TEST(Regions, ALongSearchCanBeCancelled) {
    const std::string a(100000, 'a');
    file_pair files(a, a);
    for (bool forward : {true, false}) {
        int calls = 0;
        const auto progress = [&](uint64_t done, uint64_t total) {
            EXPECT_LE(done, total);
            return ++calls < 5;
        };
        const search_result r =
            forward ? next_region({files.fd_a, files.fd_b}, 1, 4096, progress)
                    : previous_region({files.fd_a, files.fd_b}, 99999, 4096, progress);
        EXPECT_EQ(r.outcome, task_outcome::cancelled);
        EXPECT_EQ(calls, 5);
    }
}

TEST(KnownEnds, AReadThatFailsIsRememberedByEveryLaterReader) {
    // A file that shrinks after the reader took its size fails to deliver
    // past its new end, as a read error would.
    const std::string bytes(1000, 'x');
    file_pair files(bytes, bytes);
    known_ends ends;
    const pair_source source{files.fd_a, files.fd_b, 5, &ends};
    {
        pair_reader first(source, 1000);
        ASSERT_EQ(ftruncate(files.fd_a, 600), 0);
        ASSERT_EQ(ftruncate(files.fd_b, 700), 0);
        first.load(0, 1000);
        EXPECT_EQ(first.span_a.hi, 600u);
        EXPECT_EQ(first.span_b.hi, 695u); // B's byte o + 5 stands beside A's at o
    }
    EXPECT_EQ(ends.a, 600u);
    EXPECT_EQ(ends.b, 700u); // in B's own offsets
    // The files grow back, but what was learned holds until a rebuild.
    ASSERT_EQ(ftruncate(files.fd_a, 1000), 0);
    ASSERT_EQ(ftruncate(files.fd_b, 1000), 0);
    const pair_reader later(source, 16);
    EXPECT_EQ(later.span_a.hi, 600u);
    EXPECT_EQ(later.span_b.hi, 695u);
    const pair_reader other_shift({files.fd_a, files.fd_b, -3, &ends}, 16);
    EXPECT_EQ(other_shift.span_b.lo, 3u);
    EXPECT_EQ(other_shift.span_b.hi, 703u);
    // A reader without them sees the files as they are.
    const pair_reader fresh({files.fd_a, files.fd_b, 5}, 16);
    EXPECT_EQ(fresh.span_a.hi, 1000u);
    // Regions and the first difference agree with what was learned.
    EXPECT_EQ(next_region(source, 1).offset, 600u);
    EXPECT_EQ(previous_region(source, 1000).offset, 600u);
    EXPECT_EQ(first_difference(source, 0).offset, 600u);
    // A map build forgets them and reads again.
    cell_map map;
    ASSERT_EQ(build_cell_map(map, 10, 5, 1000, source), task_outcome::finished);
    EXPECT_EQ(ends.a, known_ends::NO_END);
    EXPECT_EQ(ends.b, known_ends::NO_END);
}

TEST(WindowWalk, WindowsInOrderWithTheirOverlapAndProgress) {
    std::string a(100, '\0');
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<char>(i);
    }
    file_pair files(a, a);
    struct walk_case {
        window_walk walk;
        std::vector<uint64_t> starts; // each window's first position, in the order visited
        uint64_t last_end;            // where the last window visited ends
    };
    const walk_case cases[] = {
        {{0, 100, 30}, {0, 30, 60, 90}, 100},
        {{10, 70, 30, 5}, {10, 40}, 70},
        {{0, 100, 30, 0, true}, {70, 40, 10, 0}, 10},
        {{5, 65, 20, 3, true, window_reads::each_side}, {45, 25, 5}, 25},
        {{50, 50, 30}, {}, 0},
    };
    for (const walk_case &c : cases) {
        pair_reader r({files.fd_a, files.fd_b}, c.walk.window + c.walk.overlap);
        std::vector<uint64_t> starts;
        std::vector<uint64_t> done;
        uint64_t last_end = 0;
        const task_outcome o = walk_windows(
            r, c.walk,
            [&](uint64_t from, uint64_t to) {
                starts.push_back(from);
                last_end = to;
                EXPECT_EQ(r.from, from);
                // The window and its overlap are in the buffers.
                for (uint64_t p = from; p < std::min<uint64_t>(to + c.walk.overlap, 100); ++p) {
                    EXPECT_EQ(r.a.get()[p - from], static_cast<uint8_t>(p)) << p;
                    EXPECT_EQ(r.b.get()[p - from], static_cast<uint8_t>(p)) << p;
                }
                return true;
            },
            [&](uint64_t d, uint64_t total) {
                EXPECT_EQ(total, c.walk.to - c.walk.from);
                done.push_back(d);
                return true;
            });
        EXPECT_EQ(o, task_outcome::finished);
        EXPECT_EQ(starts, c.starts) << c.walk.from << " " << c.walk.to;
        EXPECT_EQ(last_end, c.last_end);
        ASSERT_EQ(done.size(), c.starts.size());
        for (size_t i = 0; i < done.size(); ++i) {
            EXPECT_EQ(done[i], std::min<uint64_t>(i * c.walk.window, c.walk.to - c.walk.from));
        }
    }
    // A cancel comes before the window it would read; a visit that stops
    // ends the walk as finished.
    pair_reader r({files.fd_a, files.fd_b}, 30);
    int visits = 0;
    EXPECT_EQ(walk_windows(
                  r, {0, 100, 30}, [&](uint64_t, uint64_t) { return ++visits, true; },
                  [&](uint64_t d, uint64_t) { return d < 60; }),
              task_outcome::cancelled);
    EXPECT_EQ(visits, 2);
    visits = 0;
    EXPECT_EQ(walk_windows(r, {0, 100, 30}, [&](uint64_t, uint64_t) { return ++visits < 3; }),
              task_outcome::finished);
    EXPECT_EQ(visits, 3);
}

TEST(WindowWalk, PartsOfAWindowAndAPairingMadeAgain) {
    // B is 90 bytes as A's and 20 others: through a shift of -20 it stands
    // at 20 to 130; A at 0 to 100.
    const std::string a(100, 'a');
    file_pair files(a, a.substr(0, 90) + "bbbbbbbbbbbbbbbbbbbb");
    pair_reader r({files.fd_a, files.fd_b, -20}, 200);
    r.load_common(0, 200);
    struct part_case {
        uint64_t p;
        part_kind kind;
        uint64_t end;
    };
    const part_case cases[] = {{0, part_kind::one_side, 20},   {20, part_kind::both, 100},
                               {50, part_kind::both, 100},     {100, part_kind::one_side, 130},
                               {130, part_kind::neither, 200}, {150, part_kind::neither, 200}};
    for (const part_case &c : cases) {
        const window_part part = part_at(r, c.p, 200);
        EXPECT_EQ(part.kind, c.kind) << c.p;
        EXPECT_EQ(part.end, c.end) << c.p;
    }
    // Paired anew at +5, the same reader sees B from its 5th byte at 0.
    r.pair_again(5);
    EXPECT_EQ(r.span_a.hi, 100u);
    EXPECT_EQ(r.span_b.lo, 0u);
    EXPECT_EQ(r.span_b.hi, 105u);
    r.load_common(0, 200);
    EXPECT_EQ(r.b.get()[84], 'a');
    EXPECT_EQ(r.b.get()[85], 'b');
    EXPECT_EQ(part_at(r, 0, 200).kind, part_kind::both);
    EXPECT_EQ(part_at(r, 0, 200).end, 100u);
}
