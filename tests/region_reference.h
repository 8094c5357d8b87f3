// The region rule read literally, offset by offset, for checking the
// chunked scans against: used by the unit tests and the fuzz target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct reference_region {
    uint64_t start;
    uint64_t last;
    bool operator==(const reference_region &) const = default;
};

// Regions of files a and b with b seen through `shift` (b's byte at p + shift
// stands beside a's at p): an offset differs where exactly one side has a
// byte or both differ; differing offsets with fewer than 16 equal offsets
// between them form one region; where neither side has a byte, a region ends.
inline std::vector<reference_region> reference_regions(const std::string &a, const std::string &b,
                                                       int64_t shift = 0) {
    const auto size_a = static_cast<int64_t>(a.size());
    const auto size_b = static_cast<int64_t>(b.size());
    const int64_t extent = std::max<int64_t>({size_a, size_b - shift, 0});
    std::vector<reference_region> regions;
    bool open = false;
    for (int64_t p = 0; p < extent; ++p) {
        const bool has_a = p < size_a;
        const bool has_b = p + shift >= 0 && p + shift < size_b;
        const auto u = static_cast<uint64_t>(p);
        if (!has_a && !has_b) {
            open = false;
            continue;
        }
        const bool differs =
            has_a != has_b || a[static_cast<size_t>(p)] != b[static_cast<size_t>(p + shift)];
        if (!differs) {
            continue;
        }
        if (open && u - regions.back().last <= 16) {
            regions.back().last = u;
        } else {
            regions.push_back({u, u});
            open = true;
        }
    }
    return regions;
}
