// Finding the next and previous difference, against a direct reading of the rule.
#include "file_pair.h"
#include "viewer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// The rule as stated: an offset differs where exactly one file has a byte or
// both have different ones; a run starts where one differs and the one before does not.
bool differs(const std::string &a, const std::string &b, uint64_t p) {
    const bool has_a = p < a.size();
    const bool has_b = p < b.size();
    return has_a != has_b || (has_a && a[p] != b[p]);
}

bool run_start(const std::string &a, const std::string &b, uint64_t p) {
    return differs(a, b, p) && (p == 0 || !differs(a, b, p - 1));
}

// Expected offset, or -1 for none.
long expected(const std::string &a, const std::string &b, uint64_t top, bool forward) {
    const uint64_t extent = std::max(a.size(), b.size());
    if (forward) {
        for (uint64_t p = top + 1; p < extent; ++p) {
            if (run_start(a, b, p)) {
                return static_cast<long>(p);
            }
        }
    } else {
        for (uint64_t p = std::min(top, extent); p-- > 0;) {
            if (run_start(a, b, p)) {
                return static_cast<long>(p);
            }
        }
    }
    return -1;
}

} // namespace

TEST(FindDifference, AgreesWithTheRuleForEveryStartAndChunkSize) {
    const std::string base = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string one_byte = base;
    one_byte[17] = '#';
    std::string first_and_last = base;
    first_and_last[0] = '#';
    first_and_last[35] = '#';
    std::string runs = base;
    for (size_t i : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 20u, 22u, 23u}) {
        runs[i] = '#';
    }
    const std::pair<std::string, std::string> pairs[] = {
        {base, base},                   // no difference
        {base, one_byte},               // a run of one byte
        {base, first_and_last},         // at 0 and at the last byte
        {base, runs},                   // runs of many bytes, across chunk edges
        {base, base.substr(0, 20)},     // prefix: the tail is one run
        {one_byte, base.substr(0, 18)}, // a run that reaches the tail
        {one_byte, base.substr(0, 17)}, // the tail begins at the run
        {"", ""},                       // both empty
        {"", "abc"},                    // one empty
        {std::string(40, 'x'), std::string(40, 'y')},
    };
    for (const auto &[a, b] : pairs) {
        file_pair files(a, b);
        const uint64_t extent = std::max(a.size(), b.size());
        for (size_t chunk : {size_t{1}, size_t{3}, size_t{8}, size_t{4096}}) {
            for (uint64_t top = 0; top <= extent + 2; ++top) {
                for (bool forward : {true, false}) {
                    const search_result r =
                        find_difference(files.fd_a, files.fd_b, top, forward, chunk);
                    const long want = expected(a, b, top, forward);
                    if (want < 0) {
                        EXPECT_EQ(r.outcome, search_outcome::none)
                            << a << " | " << b << " top " << top << " fwd " << forward;
                        EXPECT_EQ(r.offset, top);
                    } else {
                        EXPECT_EQ(r.outcome, search_outcome::found)
                            << a << " | " << b << " top " << top << " fwd " << forward;
                        EXPECT_EQ(r.offset, static_cast<uint64_t>(want))
                            << a << " | " << b << " top " << top << " fwd " << forward << " chunk "
                            << chunk;
                    }
                }
            }
        }
    }
}

TEST(FindDifference, ALongSearchCanBeCancelled) {
    const std::string a(100000, 'a');
    file_pair files(a, a);
    int calls = 0;
    const search_result r =
        find_difference(files.fd_a, files.fd_b, 0, true, 4096, [&](uint64_t done, uint64_t total) {
            EXPECT_LE(done, total);
            return ++calls < 5;
        });
    EXPECT_EQ(r.outcome, search_outcome::cancelled);
    EXPECT_EQ(r.offset, 0u);
    EXPECT_EQ(calls, 5);
}
