// Moved and copied blocks in the aligned view: their positions, the map's
// cells they colour, the parts "n" and "p" stop at, and where "o" goes.
#include "moved_view.h"

#include "texts.h"

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdio>

namespace {

// Adds the spans of `length` bytes from `own` on one side (B's when
// `side_b`) that stand against a gap, each with its other side's offset.
void add_spans(std::vector<named_span> &spans, const std::vector<stretch> &stretches, bool side_b,
               uint64_t own, uint64_t length, uint64_t other, named_kind kind) {
    const uint64_t p = side_b ? position_of_b(stretches, own) : position_of_a(stretches, own);
    if (p >= position_count(stretches)) {
        return;
    }
    const uint64_t end = own + length;
    const stretch_kind alone = side_b ? stretch_kind::b_only : stretch_kind::a_only;
    for (size_t i = stretch_at(stretches, p); i < stretches.size(); ++i) {
        const stretch &s = stretches[i];
        const uint64_t at = side_b ? s.b : s.a;
        if (at >= end) {
            break;
        }
        if (s.kind != alone) {
            continue;
        }
        const uint64_t lo = std::max(at, own);
        const uint64_t hi = std::min(at + s.length, end);
        if (hi > lo) {
            spans.push_back(
                {s.position + (lo - at), s.position + (hi - at), kind, lo, other + (lo - own)});
        }
    }
}

// The region of differences that holds position p, if one does.
std::optional<region> region_holding(const diff_index &index, const pair_source &source,
                                     uint64_t p) {
    if (index.tile_size == 0 || p >= index.extent) {
        return std::nullopt;
    }
    for (uint64_t t = p / index.tile_size + 1; t-- > 0;) {
        if (index.tile_starts[t] == 0) {
            continue;
        }
        const std::vector<region> found = tile_regions(index, source, t);
        for (size_t i = found.size(); i > 0; --i) {
            if (found[i - 1].start <= p) {
                return found[i - 1].last >= p ? std::optional<region>(found[i - 1]) : std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// Whether positions [from, to] are all named bytes.
bool all_named(const std::vector<named_span> &spans, uint64_t from, uint64_t to) {
    uint64_t x = from;
    for (size_t i = span_from(spans, x); x <= to; ++i) {
        if (i == spans.size() || spans[i].first > x) {
            return false;
        }
        x = spans[i].end;
    }
    return true;
}

// Whether every region of differences that reaches into [lo, hi) is named
// bytes there.
bool only_named(const diff_index &index, const pair_source &source,
                const std::vector<named_span> &spans, uint64_t lo, uint64_t hi) {
    if (index.tile_size == 0 || hi <= lo) {
        return false;
    }
    const auto named_there = [&](const region &g) {
        return g.last < lo || g.start >= hi ||
               all_named(spans, std::max(g.start, lo), std::min(g.last, hi - 1));
    };
    // A region that starts before the cell's first tile and runs into it.
    const uint64_t t0 = lo / index.tile_size;
    for (uint64_t t = t0; t-- > 0;) {
        if (index.tile_starts[t] > 0) {
            const std::vector<region> found = tile_regions(index, source, t);
            if (!found.empty() && !named_there(found.back())) {
                return false;
            }
            break;
        }
    }
    const uint64_t t1 = std::min((hi - 1) / index.tile_size, index.tile_starts.size() - 1);
    for (uint64_t t = t0; t <= t1; ++t) {
        if (index.tile_starts[t] == 0) {
            continue;
        }
        for (const region &g : tile_regions(index, source, t)) {
            if (!named_there(g)) {
                return false;
            }
        }
    }
    return true;
}

// A region's parts with the position each starts at.
struct placed_part {
    uint64_t position;
    named_part part;
};

std::vector<placed_part> parts_of(const std::vector<stretch> &stretches, const region &g,
                                  const std::vector<named_block> &blocks,
                                  const std::vector<named_block> &moved) {
    std::vector<placed_part> parts;
    for_each_named_part(region_sides(stretches, g.start, g.last), blocks, moved,
                        [&](const named_part &p) {
                            const aligned_region &r = p.region;
                            uint64_t at = g.start;
                            if (r.a_length == 0 && r.b_length > 0) {
                                at = position_of_b(stretches, r.b);
                            } else if (r.b_length == 0 && r.a_length > 0) {
                                at = position_of_a(stretches, r.a);
                            }
                            parts.push_back({std::max(at, g.start), p});
                        });
    return parts;
}

} // namespace

std::vector<named_span> named_spans(const std::vector<stretch> &stretches,
                                    const std::vector<named_block> &blocks) {
    std::vector<named_span> spans;
    for (const named_block &k : blocks) {
        add_spans(spans, stretches, true, k.b, k.length, k.a,
                  k.kind == block_kind::moved ? named_kind::moved_from : named_kind::copy_of);
        if (k.kind == block_kind::moved) {
            add_spans(spans, stretches, false, k.a, k.length, k.b, named_kind::moved_to);
        }
    }
    std::sort(spans.begin(), spans.end(),
              [](const named_span &x, const named_span &y) { return x.first < y.first; });
    return spans;
}

size_t span_from(const std::vector<named_span> &spans, uint64_t position) {
    return static_cast<size_t>(
        std::upper_bound(spans.begin(), spans.end(), position,
                         [](uint64_t p, const named_span &s) { return p < s.end; }) -
        spans.begin());
}

std::vector<uint8_t> states_with_moves(const std::vector<uint8_t> &states,
                                       const std::vector<uint64_t> &cell_start, uint64_t extent,
                                       const std::vector<named_span> &spans,
                                       const diff_index &index, const pair_source &source) {
    std::vector<uint8_t> shown = states;
    const size_t cells = std::min(states.size(), cell_start.size());
    const auto end = cell_start.begin() + static_cast<std::ptrdiff_t>(cells);
    for (const named_span &s : spans) {
        // The cells the span reaches into, from the one that holds its first position.
        const auto after = std::upper_bound(cell_start.begin(), end, s.first);
        auto k = static_cast<size_t>(after - cell_start.begin());
        for (k = k > 0 ? k - 1 : 0; k < cells && cell_start[k] < s.end; ++k) {
            const uint64_t hi = k + 1 < cells ? cell_start[k + 1] : extent;
            if (shown[k] == CELL_DIFFERENT && only_named(index, source, spans, cell_start[k], hi)) {
                shown[k] = CELL_MOVED;
            }
        }
    }
    return shown;
}

namespace {

// A region cut into more than one part by the named blocks it holds, with
// how many parts it has beyond its first.
struct cut_region {
    region where;
    uint64_t more;
};

std::vector<cut_region> cut_regions(const diff_index &index, const pair_source &source,
                                    const std::vector<stretch> &stretches,
                                    const std::vector<named_block> &blocks,
                                    const std::vector<named_block> &moved) {
    std::vector<cut_region> cut;
    uint64_t seen_last = 0;
    bool seen = false;
    for (const named_span &s : named_spans(stretches, blocks)) {
        if (seen && s.first <= seen_last) {
            continue; // in a region counted already
        }
        const std::optional<region> g = region_holding(index, source, s.first);
        if (!g) {
            continue;
        }
        seen = true;
        seen_last = g->last;
        const uint64_t parts = parts_of(stretches, *g, blocks, moved).size();
        if (parts > 1) {
            cut.push_back({*g, parts - 1});
        }
    }
    return cut;
}

uint64_t total_of(const diff_index &index, const std::vector<cut_region> &cut) {
    uint64_t total = index.counts.regions;
    for (const cut_region &c : cut) {
        total += c.more;
    }
    return total;
}

} // namespace

uint64_t region_total(const diff_index &index, const pair_source &source,
                      const std::vector<stretch> &stretches,
                      const std::vector<named_block> &blocks) {
    return total_of(index, cut_regions(index, source, stretches, blocks, moved_by_a(blocks)));
}

region_stop step_region(const diff_index &index, const pair_source &source,
                        const std::vector<stretch> &stretches,
                        const std::vector<named_block> &blocks, uint64_t top, bool forward) {
    const std::vector<named_block> moved = moved_by_a(blocks);
    const std::vector<cut_region> cut = cut_regions(index, source, stretches, blocks, moved);
    region_stop stop;
    stop.total = total_of(index, cut);
    // The number of a region's first part: its own number, and the parts
    // beyond their first of the regions before it.
    const auto first_number = [&](const numbered_region &r) {
        uint64_t n = r.number;
        for (const cut_region &c : cut) {
            n += c.where.start < r.where.start ? c.more : 0;
        }
        return n;
    };
    const auto stop_at = [&](const numbered_region &r, const std::vector<placed_part> &parts,
                             size_t i) {
        stop.found = true;
        stop.position = parts[i].position;
        stop.number = first_number(r) + i;
        stop.part = parts[i].part;
        return stop;
    };
    if (forward) {
        // A later part of the region that holds the top.
        if (const std::optional<region> g = region_holding(index, source, top)) {
            const std::vector<placed_part> parts = parts_of(stretches, *g, blocks, moved);
            for (size_t i = 0; i < parts.size(); ++i) {
                if (parts[i].position > top) {
                    return stop_at(next_indexed(index, source, g->start), parts, i);
                }
            }
        }
        const numbered_region r = next_indexed(index, source, top + 1);
        if (r.found) {
            return stop_at(r, parts_of(stretches, r.where, blocks, moved), 0);
        }
        return stop;
    }
    const numbered_region r = previous_indexed(index, source, top);
    if (!r.found) {
        return stop;
    }
    const std::vector<placed_part> parts = parts_of(stretches, r.where, blocks, moved);
    size_t i = 0;
    while (i + 1 < parts.size() && parts[i + 1].position < top) {
        ++i;
    }
    return stop_at(r, parts, i);
}

std::vector<std::string> region_stop_text(const region_stop &stop) {
    const aligned_region &g = stop.part.region;
    char own[160];
    snprintf(own, sizeof own, "A 0x%" PRIx64 " %" PRIu64 ", B 0x%" PRIx64 " %" PRIu64, g.a,
             g.a_length, g.b, g.b_length);
    std::string number = std::to_string(stop.number);
    number += " of ";
    number += std::to_string(stop.total);
    number += ": ";
    std::string region = "Region ";
    region += number;
    if (stop.part.kind == named_kind::plain) {
        return {region + own, number + own};
    }
    std::string what;
    switch (stop.part.kind) {
    case named_kind::moved_from:
        what = "moved from A ";
        break;
    case named_kind::copy_of:
        what = "copy of A ";
        break;
    default:
        what = "moved to B ";
        break;
    }
    what += hex_offset(stop.part.other);
    what += ", ";
    what += count_text(g.a_length + g.b_length, "byte", "bytes");
    std::string longest = region + what;
    longest += " | ";
    longest += own;
    return {longest, region + what, number + what};
}

std::optional<uint64_t> other_end(const std::vector<stretch> &stretches,
                                  const std::vector<named_span> &spans, uint64_t top,
                                  uint64_t row) {
    const size_t i = span_from(spans, top);
    if (i == spans.size() || spans[i].first >= top + std::max<uint64_t>(row, 1)) {
        return std::nullopt;
    }
    const named_span &s = spans[i];
    const uint64_t other = s.other + (std::max(top, s.first) - s.first);
    const uint64_t p = s.kind == named_kind::moved_to ? position_of_b(stretches, other)
                                                      : position_of_a(stretches, other);
    if (p >= position_count(stretches)) {
        return std::nullopt;
    }
    return p;
}
