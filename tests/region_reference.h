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

// One position of a pairing read literally: each side's byte, or -1 where
// that side has none.
struct reference_position {
    int a;
    int b;
};

// Regions of a sequence of positions: a position differs where exactly one
// side has a byte or both differ; differing positions with fewer than 16
// equal positions between them form one region; where neither side has a
// byte, a region ends.
inline std::vector<reference_region>
reference_regions_of(const std::vector<reference_position> &positions) {
    std::vector<reference_region> regions;
    bool open = false;
    for (size_t i = 0; i < positions.size(); ++i) {
        const reference_position &at = positions[i];
        const auto u = static_cast<uint64_t>(i);
        if (at.a < 0 && at.b < 0) {
            open = false;
            continue;
        }
        if (at.a == at.b) {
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

// The positions of files a and b with b seen through `shift` (b's byte at
// p + shift stands beside a's at p), over the extent compared.
inline std::vector<reference_position> shifted_positions(const std::string &a, const std::string &b,
                                                         int64_t shift = 0) {
    const auto size_a = static_cast<int64_t>(a.size());
    const auto size_b = static_cast<int64_t>(b.size());
    const int64_t extent = std::max<int64_t>({size_a, size_b - shift, 0});
    std::vector<reference_position> positions;
    for (int64_t p = 0; p < extent; ++p) {
        const bool has_a = p < size_a;
        const bool has_b = p + shift >= 0 && p + shift < size_b;
        positions.push_back({has_a ? static_cast<uint8_t>(a[static_cast<size_t>(p)]) : -1,
                             has_b ? static_cast<uint8_t>(b[static_cast<size_t>(p + shift)]) : -1});
    }
    return positions;
}

// Regions of files a and b with b seen through `shift`.
inline std::vector<reference_region> reference_regions(const std::string &a, const std::string &b,
                                                       int64_t shift = 0) {
    return reference_regions_of(shifted_positions(a, b, shift));
}
