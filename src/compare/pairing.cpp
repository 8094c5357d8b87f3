// The positions of a pairing spelt out stretch by stretch: what stands at a
// position, and the position of a side's byte.
#include "pairing.h"
#include "alignment.h"
#include "file_reads.h"

#include <algorithm>
#include <memory>

std::vector<stretch> alignment_stretches(const std::vector<piece> &pieces, uint64_t size_a,
                                         uint64_t size_b) {
    std::vector<stretch> out;
    uint64_t position = 0;
    const auto add = [&](uint64_t a, uint64_t b, uint64_t length, stretch_kind kind) {
        if (length > 0) {
            out.push_back({position, a, b, length, kind});
            position += length;
        }
    };
    // A gap: both sides paired as far as both go, the rest of the longer
    // against gaps.
    const auto gap = [&](uint64_t a, uint64_t a_end, uint64_t b, uint64_t b_end) {
        const uint64_t n = std::min(a_end - a, b_end - b);
        add(a, b, n, stretch_kind::paired);
        add(a + n, b + n, a_end - a - n, stretch_kind::a_only);
        add(a + n, b + n, b_end - b - n, stretch_kind::b_only);
    };
    uint64_t a = 0;
    uint64_t b = 0;
    for (const piece &p : pieces) {
        gap(a, p.a, b, p.b);
        add(p.a, p.b, p.length, stretch_kind::paired);
        a = p.a + p.length;
        b = p.b + p.length;
    }
    gap(a, size_a, b, size_b);
    return out;
}

uint64_t position_count(const std::vector<stretch> &stretches) {
    return stretches.empty() ? 0 : stretches.back().position + stretches.back().length;
}

size_t stretch_at(const std::vector<stretch> &stretches, uint64_t position) {
    const auto after =
        std::upper_bound(stretches.begin(), stretches.end(), position,
                         [](uint64_t p, const stretch &s) { return p < s.position; });
    return after == stretches.begin() ? 0 : static_cast<size_t>(after - stretches.begin() - 1);
}

position_sides sides_at(const std::vector<stretch> &stretches, uint64_t position) {
    if (stretches.empty()) {
        return {false, 0, false, 0};
    }
    const stretch &s = stretches[stretch_at(stretches, position)];
    if (position >= s.position + s.length) {
        // Past the end: both sides' next bytes would follow their last.
        const bool a_side = s.kind != stretch_kind::b_only;
        const bool b_side = s.kind != stretch_kind::a_only;
        return {false, s.a + (a_side ? s.length : 0), false, s.b + (b_side ? s.length : 0)};
    }
    const uint64_t o = position - s.position;
    switch (s.kind) {
    case stretch_kind::paired:
        return {true, s.a + o, true, s.b + o};
    case stretch_kind::a_only:
        return {true, s.a + o, false, s.b};
    case stretch_kind::b_only:
        break;
    }
    return {false, s.a, true, s.b + o};
}

namespace {

// The position of one side's byte at an offset: the last stretch that
// starts at or before it on that side holds it, if any does.
uint64_t position_of(const std::vector<stretch> &stretches, uint64_t offset, bool side_b) {
    const auto start = [&](const stretch &s) { return side_b ? s.b : s.a; };
    const stretch_kind other = side_b ? stretch_kind::a_only : stretch_kind::b_only;
    auto after = std::upper_bound(stretches.begin(), stretches.end(), offset,
                                  [&](uint64_t o, const stretch &s) { return o < start(s); });
    while (after != stretches.begin()) {
        const stretch &s = *--after;
        if (s.kind == other) {
            continue; // holds none of this side's bytes
        }
        if (offset < start(s) + s.length) {
            return s.position + (offset - start(s));
        }
        break;
    }
    return position_count(stretches);
}

} // namespace

uint64_t position_of_a(const std::vector<stretch> &stretches, uint64_t offset) {
    return position_of(stretches, offset, false);
}

uint64_t position_of_b(const std::vector<stretch> &stretches, uint64_t offset) {
    return position_of(stretches, offset, true);
}

aligned_region region_sides(const std::vector<stretch> &stretches, uint64_t first, uint64_t last) {
    const position_sides from = sides_at(stretches, first);
    const position_sides after = sides_at(stretches, last + 1);
    return {from.a, after.a - from.a, from.b, after.b - from.b};
}

alignment_counts counts_of(const std::vector<stretch> &stretches, uint64_t pieces,
                           const diff_counts &found) {
    alignment_counts counts;
    counts.pieces = pieces;
    for (const stretch &s : stretches) {
        if (s.kind == stretch_kind::a_only) {
            counts.removed += s.length;
        } else if (s.kind == stretch_kind::b_only) {
            counts.inserted += s.length;
        }
    }
    const uint64_t gaps = counts.removed + counts.inserted;
    counts.changed = found.differing > gaps ? found.differing - gaps : 0;
    return counts;
}
