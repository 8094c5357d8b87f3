// The difference index: built by the pass that builds the map, then asked
// for the map at another size, the next or previous region and the verdict.
#include "diff_index.h"

#include "offsets.h"
#include "texts.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

file_stamp stamp_of(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return {};
    }
    return {static_cast<uint64_t>(st.st_size),        static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ctim.tv_sec),
            static_cast<int64_t>(st.st_ctim.tv_nsec), static_cast<uint64_t>(st.st_dev),
            static_cast<uint64_t>(st.st_ino)};
}

uint64_t tile_size_for(uint64_t extent, uint64_t min_tile) {
    const uint64_t least = extent / MAX_TILES + (extent % MAX_TILES != 0 ? 1 : 0);
    const uint64_t units = least / min_tile + (least % min_tile != 0 ? 1 : 0);
    return std::max<uint64_t>(units, 1) * min_tile;
}

namespace {

// Equal bytes are compared a block at a time; blocks start on multiples of this.
constexpr uint64_t BLOCK = 4096;

uint32_t saturated_add(uint32_t a, uint64_t b) {
    return b >= UINT32_MAX - a ? UINT32_MAX : static_cast<uint32_t>(a + b);
}

uint64_t word_at(const uint8_t *p) {
    uint64_t w = 0;
    memcpy(&w, p, 8);
    return w;
}

// Index of the first position in [0, n) where the buffers differ; n when none.
size_t first_differing(const uint8_t *a, const uint8_t *b, size_t n) {
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Differences close together are the common case here: a word at a
        // time first, whole blocks only over a longer equal stretch.
        for (size_t near = std::min<size_t>(n, 256); i + 8 <= near; i += 8) {
            const uint64_t d = word_at(a + i) ^ word_at(b + i);
            if (d != 0) {
                return i + static_cast<size_t>(std::countr_zero(d)) / 8;
            }
        }
    }
    while (i + 64 <= n && memcmp(a + i, b + i, 64) == 0) {
        i += 64;
    }
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            const uint64_t d = word_at(a + i) ^ word_at(b + i);
            if (d != 0) {
                return i + static_cast<size_t>(std::countr_zero(d)) / 8;
            }
        }
    }
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// Index of the last position in [0, n) where the buffers differ; n when none.
size_t last_differing(const uint8_t *a, const uint8_t *b, size_t n) {
    size_t i = n;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i >= 8; i -= 8) {
            const uint64_t d = word_at(a + i - 8) ^ word_at(b + i - 8);
            if (d != 0) {
                return i - 1 - static_cast<size_t>(std::countl_zero(d)) / 8;
            }
        }
    }
    while (i > 0) {
        --i;
        if (a[i] != b[i]) {
            return i;
        }
    }
    return n;
}

// How many of the n positions differ, eight at a time.
uint64_t count_differing(const uint8_t *a, const uint8_t *b, size_t n) {
    constexpr uint64_t LOW7 = 0x7f7f7f7f7f7f7f7full;
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    uint64_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time: each lane counts its equal bytes, up to 255 rounds.
    const size_t whole = n - n % 16;
    while (i < whole) {
        const size_t stop = std::min(whole, i + 255 * 16);
        const size_t rounds = (stop - i) / 16;
        __m128i equal = _mm_setzero_si128();
        for (; i < stop; i += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
            equal = _mm_sub_epi8(equal, _mm_cmpeq_epi8(x, y));
        }
        const __m128i sums = _mm_sad_epu8(equal, _mm_setzero_si128());
        const auto equal_count =
            static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        count += rounds * 16 - equal_count;
    }
#endif
    for (; i + 8 <= n; i += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        memcpy(&x, a + i, 8);
        memcpy(&y, b + i, 8);
        const uint64_t d = x ^ y;
        // The high bit of each byte tells whether that byte is not zero.
        const uint64_t nonzero = (((d & LOW7) + LOW7) | d) & HIGH;
        count += ((nonzero >> 7) * 0x0101010101010101ull) >> 56;
    }
    for (; i < n; ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

enum open_kind { OPEN_NONE = 0, OPEN_DIFFERING = 1 };

uint64_t tile_of(const diff_index &x, uint64_t position) {
    return position / x.tile_size;
}

uint64_t tile_count(const diff_index &x) {
    return x.tile_starts.size();
}

// Adds differing positions [from, to) to the tiles they lie in.
void add_differing(diff_index &x, uint64_t from, uint64_t to) {
    x.counts.differing += to - from;
    while (from < to) {
        const uint64_t t = tile_of(x, from);
        const uint64_t end = std::min(to, (t + 1) * x.tile_size);
        x.tile_differing[t] = saturated_add(x.tile_differing[t], end - from);
        from = end;
    }
}

// Drops the regions of tile t, which are the last ones kept.
void drop_tile(index_builder &b, uint64_t t) {
    diff_index &x = b.index;
    while (!x.regions.empty() && tile_of(x, x.regions.back().start) == t) {
        x.regions.pop_back();
    }
    x.tile_dropped[t] = true;
}

// Over the bound: the tiles where most regions start lose their regions,
// enough of them to bring the regions kept down to half the bound. Tiles that
// reach as many starts later lose theirs too, so the densest go first.
void drop_densest(index_builder &b) {
    diff_index &x = b.index;
    std::map<uint32_t, uint64_t, std::greater<>> tiles_with; // starts -> tiles
    for (uint64_t t = 0; t < tile_count(x); ++t) {
        if (x.tile_starts[t] > 0 && !x.tile_dropped[t]) {
            ++tiles_with[x.tile_starts[t]];
        }
    }
    const uint64_t needed = x.regions.size() - b.region_limit / 2;
    uint64_t freed = 0;
    for (const auto &[starts, tiles] : tiles_with) {
        b.drop_from = std::min(b.drop_from, starts);
        freed += uint64_t{starts} * tiles;
        if (freed >= needed) {
            break;
        }
    }
    for (uint64_t t = 0; t < tile_count(x); ++t) {
        if (x.tile_starts[t] >= b.drop_from) {
            x.tile_dropped[t] = true;
        }
    }
    std::erase_if(x.regions, [&](const region &g) { return x.tile_dropped[tile_of(x, g.start)]; });
}

void open_region(index_builder &b, int kind, uint64_t p) {
    diff_index &x = b.index;
    b.open = kind;
    b.current = {p, p};
    if (x.counts.regions++ == 0) {
        x.counts.first = p;
    }
    if (p < b.tile_lo || p >= b.tile_lo + x.tile_size) {
        b.tile_now = tile_of(x, p); // regions come thick and fast within a tile
        b.tile_lo = b.tile_now * x.tile_size;
    }
    const uint64_t t = b.tile_now;
    x.tile_starts[t] = saturated_add(x.tile_starts[t], 1);
    if (!x.tile_dropped[t] && x.tile_starts[t] >= b.drop_from) {
        drop_tile(b, t);
    }
    if (!x.tile_dropped[t] && x.regions.size() >= b.region_limit) {
        drop_densest(b);
    }
    b.current_kept = !x.tile_dropped[t];
    if (b.current_kept) {
        x.regions.push_back(b.current);
    }
}

void close_region(index_builder &b) {
    if (b.open == OPEN_NONE) {
        return;
    }
    if (b.current_kept) {
        b.index.regions.back().last = b.current.last;
    }
    b.index.counts.last = b.current.last;
    b.open = OPEN_NONE;
}

} // namespace

void index_begin(index_builder &b, uint64_t extent, uint64_t min_tile, size_t region_budget) {
    b = index_builder{};
    diff_index &x = b.index;
    x.extent = extent;
    x.tile_size = tile_size_for(extent, min_tile);
    const uint64_t tiles = extent / x.tile_size + (extent % x.tile_size != 0 ? 1 : 0);
    x.tile_differing.assign(tiles, 0);
    x.tile_starts.assign(tiles, 0);
    x.tile_dropped.assign(tiles, false);
    b.region_limit = std::max<size_t>(2, region_budget / sizeof(region));
    // Room for the bound at once: untouched memory costs nothing, and the
    // regions are never copied to a larger home.
    x.regions.reserve(b.region_limit);
}

void index_common(index_builder &b, uint64_t from, const uint8_t *a, const uint8_t *bytes_b,
                  size_t n) {
    diff_index &x = b.index;
    const uint64_t end = from + n;
    for (uint64_t p = from; p < end;) {
        const uint64_t t = tile_of(x, p);
        const uint64_t q = std::min(end, (t + 1) * x.tile_size);
        const uint64_t c = count_differing(a + (p - from), bytes_b + (p - from), q - p);
        x.tile_differing[t] = saturated_add(x.tile_differing[t], c);
        x.counts.differing += c;
        p = q;
    }
    // The region rule: another difference within REGION_GAP of the last one
    // continues the region; the highest such offset is taken at once, which
    // crosses densely changed data in long strides.
    for (uint64_t p = from; p < end;) {
        if (b.open == OPEN_DIFFERING) {
            const uint64_t reach = b.current.last + REGION_GAP + 1;
            const uint64_t hi = std::min(end, reach);
            const auto span = static_cast<size_t>(hi - p);
            const size_t q = last_differing(a + (p - from), bytes_b + (p - from), span);
            if (q != span) {
                b.current.last = p + q;
            }
            p = hi;
            if (b.current.last + REGION_GAP + 1 == reach && hi == reach) {
                close_region(b);
            }
        } else {
            const size_t i = first_differing(a + (p - from), bytes_b + (p - from), end - p);
            if (i == end - p) {
                return;
            }
            open_region(b, OPEN_DIFFERING, p + i);
            p += i + 1;
        }
    }
}

void index_equal(index_builder &b, uint64_t, uint64_t to) {
    if (b.open == OPEN_DIFFERING && to >= b.current.last + REGION_GAP + 1) {
        close_region(b);
    }
}

void index_one_side(index_builder &b, uint64_t from, uint64_t to) {
    if (from >= to) {
        return;
    }
    add_differing(b.index, from, to);
    // Every position here differs: the open region goes on when they come
    // within REGION_GAP of its last difference.
    if (b.open == OPEN_DIFFERING && from - b.current.last > REGION_GAP) {
        close_region(b);
    }
    if (b.open == OPEN_NONE) {
        open_region(b, OPEN_DIFFERING, from);
    }
    b.current.last = to - 1;
}

void index_neither(index_builder &b, uint64_t from, uint64_t to) {
    if (from < to) {
        close_region(b);
    }
}

diff_index index_end(index_builder &b) {
    close_region(b);
    return std::move(b.index);
}

namespace {

// The partition of the map as arithmetic: long cells first.
struct cells {
    int count;
    uint64_t size;
    uint64_t long_cells;

    uint64_t length(uint64_t k) const {
        return size + (k < long_cells ? 1 : 0);
    }
    uint64_t start(uint64_t k) const {
        return k < long_cells ? k * (size + 1) : long_cells * (size + 1) + (k - long_cells) * size;
    }
    // The cell that holds a position inside the extent.
    uint64_t of(uint64_t position) const {
        const uint64_t long_span = long_cells * (size + 1);
        if (position < long_span) {
            return position / (size + 1);
        }
        return long_cells + (position - long_span) / size;
    }
};

} // namespace

task_result<pass_result> compare_pass(const pair_source &source, int cell_count, uint64_t cell_size,
                                      uint64_t long_cells, size_t chunk,
                                      const task_progress &progress, const index_options &options) {
    const cells c{cell_count, cell_size, long_cells};
    const auto count = static_cast<uint64_t>(cell_count);
    const uint64_t extent = cell_size * count + long_cells;
    pass_result result;
    result.states.assign(count, CELL_NO_DATA);
    std::vector<uint8_t> differ(count, 0); // a byte differs in the cell's common part

    index_builder b;
    index_begin(b, extent, options.min_tile, options.region_budget);
    b.index.b_pairing = source.b_pairing;
    b.index.stamp_a = stamp_of(source.fd_a);
    b.index.stamp_b = stamp_of(source.fd_b);
    pair_reader r(source, chunk);
    posix_fadvise(source.fd_a, 0, 0, POSIX_FADV_SEQUENTIAL);
    posix_fadvise(source.fd_b, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Positions [p, e) that both sides hold, in the buffers: equal blocks go
    // by quickly; a block with a difference is counted, followed by the
    // region rule and marked in the cells it touches.
    const auto walk_common = [&](uint64_t p, uint64_t e) {
        // Buffer positions are counted from r.from.
        const uint8_t *a = r.a.get();
        const uint8_t *bb = r.b.get();
        const uint64_t base = r.from;
        while (p < e) {
            // Mostly the rest is all equal: one comparison tells, and stops
            // at the first difference when it is not.
            if (memcmp(a + (p - base), bb + (p - base), e - p) == 0) {
                index_equal(b, p, e);
                return;
            }
            uint64_t q = std::min(e, (p / BLOCK + 1) * BLOCK);
            if (memcmp(a + (p - base), bb + (p - base), q - p) == 0) {
                while (q < e) {
                    const uint64_t next = std::min(e, q + BLOCK);
                    if (memcmp(a + (q - base), bb + (q - base), next - q) != 0) {
                        break;
                    }
                    q = next;
                }
                index_equal(b, p, q);
                p = q;
                continue;
            }
            index_common(b, p, a + (p - base), bb + (p - base), q - p);
            for (uint64_t k = c.of(p); k < count && c.start(k) < q; ++k) {
                if (differ[k] == 0) {
                    const uint64_t lo = std::max(p, c.start(k));
                    const uint64_t hi = std::min(q, c.start(k) + c.length(k));
                    differ[k] = memcmp(a + (lo - base), bb + (lo - base), hi - lo) != 0 ? 1 : 0;
                }
            }
            p = q;
        }
    };

    // Positions [p, e) where one side alone has bytes differ; where neither
    // has, the cell is not all there.
    std::vector<uint8_t> gap(count, 0);
    const auto mark = [&](std::vector<uint8_t> &flags, uint64_t p, uint64_t e) {
        for (uint64_t k = c.of(p); k < count && c.start(k) < e; ++k) {
            flags[k] = 1;
        }
    };
    uint64_t k = 0;
    uint64_t cell_from = 0;
    // Cells that end by `upto` are classified: the same when every position
    // holds two equal bytes, different when any differs, no data otherwise.
    const auto finish_cells = [&](uint64_t upto) {
        for (; k < count && c.length(k) > 0; ++k) {
            const uint64_t cell_end = cell_from + c.length(k);
            if (cell_end > upto) {
                return;
            }
            result.states[k] =
                differ[k] != 0 ? CELL_DIFFERENT : (gap[k] != 0 ? CELL_NO_DATA : CELL_SAME);
            cell_from = cell_end;
        }
    };

    const task_outcome walked = walk_windows(
        r, {0, extent, chunk},
        [&](uint64_t lo, uint64_t hi) {
            for (uint64_t p = lo; p < hi;) {
                const window_part part = part_at(r, p, hi);
                if (part.kind == part_kind::both) {
                    walk_common(p, part.end);
                } else if (part.kind == part_kind::one_side) {
                    index_one_side(b, p, part.end);
                    mark(differ, p, part.end);
                } else {
                    index_neither(b, p, part.end);
                    mark(gap, p, part.end);
                }
                p = part.end;
            }
            finish_cells(hi);
            return true;
        },
        progress);
    finish_cells(extent);
    if (walked == task_outcome::cancelled || (progress && !progress(extent, extent))) {
        return {task_outcome::cancelled};
    }
    b.index.span_a = r.span_a;
    b.index.span_b = r.span_b;
    b.index.delivered_a = r.delivered_a;
    b.index.delivered_b = r.delivered_b;
    result.index = index_end(b);
    return {task_outcome::finished, std::move(result)};
}

bool index_same_files(const diff_index &index, const pair_source &source, uint64_t extent) {
    return index.extent == extent && index.b_pairing == source.b_pairing &&
           stamp_of(source.fd_a) == index.stamp_a && stamp_of(source.fd_b) == index.stamp_b;
}

bool index_current(const diff_index &index, const pair_source &source, uint64_t extent) {
    // A side found since to end earlier than the pass saw it makes the
    // index stale too.
    const pair_reader now(source, 1);
    return index_same_files(index, source, extent) && now.delivered_a == index.delivered_a &&
           now.delivered_b == index.delivered_b;
}

namespace {

// Reads parts of the pair again, as the pass saw it: each side's bytes only
// where the pass found them.
struct tile_reader {
    pair_reader r;
    uint64_t loaded_to = 0; // the buffers hold [r.from, loaded_to)
    const task_progress *progress = nullptr;
    bool stopped = false;

    uint64_t extent = 0; // the positions the index covers

    tile_reader(const diff_index &index, const pair_source &source)
        : r(source, static_cast<size_t>(std::min<uint64_t>(index.tile_size, uint64_t{1} << 20))),
          extent(index.extent) {
        r.limit_to(index.delivered_a, index.delivered_b);
    }

    // Whether any position of [lo, hi) differs; a side that no longer
    // delivers counts as differing there. Not a window walk: the cells ask
    // of a few short stretches here and there, and a window read for one
    // is kept for the next, which often lies in the same tile.
    bool differs_in(uint64_t lo, uint64_t hi) {
        for (uint64_t p = lo; p < hi;) {
            if (p < r.from || p >= loaded_to) {
                if (progress != nullptr && *progress && !(*progress)(p, extent)) {
                    stopped = true;
                    return false;
                }
                const uint64_t window = p - p % r.capacity;
                loaded_to = window + r.capacity;
                r.load_common(window, loaded_to);
            }
            const window_part part = part_at(r, p, std::min(hi, loaded_to));
            if (part.kind == part_kind::one_side) {
                return true;
            }
            if (part.kind == part_kind::neither) {
                p = part.end;
                continue;
            }
            const auto at = static_cast<size_t>(p - r.from);
            if (memcmp(r.a.get() + at, r.b.get() + at, static_cast<size_t>(part.end - p)) != 0) {
                return true;
            }
            p = part.end;
        }
        return false;
    }

    // Every region event over [from, to), as a scan from `from` sees it.
    void scan(uint64_t from, uint64_t to, const region_sink &sink) {
        loaded_to = 0; // the scan fills the buffers its own way
        scan_regions(r, from, to, sink);
    }
};

uint64_t tile_end(const diff_index &x, uint64_t t) {
    return std::min(x.extent, (t + 1) * x.tile_size);
}

// The regions that start in [lo, hi) as a scan over the files finds them;
// their ends are cut at hi.
std::vector<region> scanned_regions(tile_reader &reader, uint64_t lo, uint64_t hi) {
    std::vector<region> found;
    const uint64_t from = lo >= REGION_GAP ? lo - REGION_GAP : 0;
    reader.scan(from, hi, [&](const region &g, bool ended) {
        if (ended && g.start >= lo) {
            found.push_back(g);
        }
        return true;
    });
    return found;
}

// The last differing offset in [lo, hi), read from the files.
std::optional<uint64_t> last_differing_in(tile_reader &reader, uint64_t lo, uint64_t hi) {
    std::optional<uint64_t> last;
    reader.scan(lo, hi, [&](const region &g, bool ended) {
        if (ended) {
            last = g.last;
        }
        return true;
    });
    return last;
}

// The first region start in tile u (which has one).
uint64_t first_start_in(const diff_index &x, tile_reader &reader, uint64_t u) {
    const uint64_t lo = u * x.tile_size;
    if (!x.tile_dropped[u]) {
        const auto it = std::lower_bound(x.regions.begin(), x.regions.end(), lo,
                                         [](const region &g, uint64_t v) { return g.start < v; });
        return it != x.regions.end() ? it->start : tile_end(x, u);
    }
    uint64_t first = tile_end(x, u);
    const uint64_t from = lo >= REGION_GAP ? lo - REGION_GAP : 0;
    reader.scan(from, tile_end(x, u), [&](const region &g, bool ended) {
        if (!ended && g.start >= lo) {
            first = g.start;
            return false;
        }
        return true;
    });
    return first;
}

// The true last offset of region g, the last to start in tile t, whose scan
// stopped at the tile's end: every difference before the next region start
// belongs to it, and the tile summary says where the last of them lies.
uint64_t last_of_straddling(const diff_index &x, tile_reader &reader, uint64_t t, const region &g) {
    uint64_t u = t + 1;
    while (u < tile_count(x) && x.tile_starts[u] == 0) {
        ++u;
    }
    if (u == tile_count(x)) {
        return x.counts.last; // the last region of all
    }
    const uint64_t next_start = first_start_in(x, reader, u);
    const uint64_t u_lo = u * x.tile_size;
    if (next_start > u_lo && x.tile_differing[u] > 0) {
        if (const auto last = last_differing_in(reader, u_lo, next_start)) {
            return *last;
        }
    }
    for (uint64_t w = u - 1; w > t; --w) {
        if (x.tile_differing[w] > 0) {
            if (const auto last = last_differing_in(reader, w * x.tile_size, tile_end(x, w))) {
                return *last;
            }
        }
    }
    return g.last;
}

std::vector<region> regions_of_tile(const diff_index &x, tile_reader &reader, uint64_t t) {
    const uint64_t lo = t * x.tile_size;
    const uint64_t hi = tile_end(x, t);
    if (!x.tile_dropped[t]) {
        const auto first =
            std::lower_bound(x.regions.begin(), x.regions.end(), lo,
                             [](const region &g, uint64_t v) { return g.start < v; });
        const auto end = std::lower_bound(first, x.regions.end(), hi,
                                          [](const region &g, uint64_t v) { return g.start < v; });
        return {first, end};
    }
    std::vector<region> found = scanned_regions(reader, lo, hi);
    if (!found.empty() && found.back().last + REGION_GAP + 1 > hi) {
        found.back().last = last_of_straddling(x, reader, t, found.back());
    }
    return found;
}

// How many regions start before tile t.
uint64_t starts_before(const diff_index &x, uint64_t t) {
    uint64_t n = 0;
    for (uint64_t i = 0; i < t; ++i) {
        n += x.tile_starts[i];
    }
    return n;
}

} // namespace

task_result<std::vector<uint8_t>> states_from_index(const diff_index &index,
                                                    const pair_source &source, int cell_count,
                                                    uint64_t cell_size, uint64_t long_cells,
                                                    const task_progress &progress) {
    const cells c{cell_count, cell_size, long_cells};
    const auto count = static_cast<uint64_t>(cell_count);
    std::vector<uint8_t> states(count, CELL_NO_DATA);
    tile_reader reader(index, source);
    reader.progress = &progress;
    const uint64_t t_size = index.tile_size;
    uint64_t from = 0;
    for (uint64_t k = 0; k < count && c.length(k) > 0; ++k) {
        const uint64_t to = from + c.length(k);
        // What the cell holds, as the pass found it: a position where one
        // side alone has a byte differs; one where neither has leaves the
        // cell without data unless another differs.
        bool differ = false;
        bool gap = false;
        for (uint64_t p = from; p < to && !differ;) {
            const window_part part = part_at(reader.r, p, to);
            differ = part.kind == part_kind::one_side;
            gap = gap || part.kind == part_kind::neither;
            p = part.end;
        }
        if (differ) {
            states[k] = CELL_DIFFERENT;
        } else {
            for (uint64_t t = from / t_size; t <= (to - 1) / t_size && !differ; ++t) {
                if (index.tile_differing[t] == 0) {
                    continue;
                }
                const uint64_t t_lo = t * t_size;
                const uint64_t t_hi = tile_end(index, t);
                const uint64_t lo = std::max(from, t_lo);
                const uint64_t hi = std::min(to, t_hi);
                // A tile wholly in the cell, or with more differences than
                // it has positions outside the cell, needs no reading.
                differ = (lo == t_lo && hi == t_hi) ||
                         index.tile_differing[t] > (t_hi - t_lo) - (hi - lo) ||
                         reader.differs_in(lo, hi);
                if (reader.stopped) {
                    return {task_outcome::cancelled};
                }
            }
            states[k] = differ ? CELL_DIFFERENT : (gap ? CELL_NO_DATA : CELL_SAME);
        }
        from = to;
    }
    return {task_outcome::finished, std::move(states)};
}

std::vector<region> tile_regions(const diff_index &index, const pair_source &source, uint64_t t) {
    tile_reader reader(index, source);
    return regions_of_tile(index, reader, t);
}

numbered_region next_indexed(const diff_index &index, const pair_source &source, uint64_t first) {
    if (first >= index.extent) {
        return {};
    }
    tile_reader reader(index, source);
    for (uint64_t t = tile_of(index, first); t < tile_count(index); ++t) {
        if (index.tile_starts[t] == 0) {
            continue;
        }
        const std::vector<region> found = regions_of_tile(index, reader, t);
        for (size_t i = 0; i < found.size(); ++i) {
            if (found[i].start >= first) {
                return {true, found[i], starts_before(index, t) + i + 1};
            }
        }
    }
    return {};
}

numbered_region previous_indexed(const diff_index &index, const pair_source &source,
                                 uint64_t limit) {
    if (limit == 0 || index.extent == 0) {
        return {};
    }
    tile_reader reader(index, source);
    for (uint64_t t = tile_of(index, std::min(limit, index.extent) - 1);; --t) {
        if (index.tile_starts[t] > 0) {
            const std::vector<region> found = regions_of_tile(index, reader, t);
            for (size_t i = found.size(); i > 0; --i) {
                if (found[i - 1].start < limit) {
                    return {true, found[i - 1], starts_before(index, t) + i};
                }
            }
        }
        if (t == 0) {
            return {};
        }
    }
}

size_t index_bytes(const diff_index &index) {
    return sizeof index + index.tile_differing.capacity() * sizeof(uint32_t) +
           index.tile_starts.capacity() * sizeof(uint32_t) + index.tile_dropped.capacity() / 8 +
           index.regions.capacity() * sizeof(region);
}

std::vector<std::string> verdict_text(const diff_counts &counts, int64_t shift, uint64_t size_a,
                                      uint64_t size_b) {
    const std::string sizes = " | A " + std::to_string(size_a) + " B " + std::to_string(size_b);
    // The shift in the names row's form: " +0x200" or " -0x10".
    const std::string shifted = shift_label(shift);
    if (counts.regions == 0) {
        const std::string head = shift != 0 ? "Identical with B shifted" + shifted : "Identical";
        return {head + sizes + " bytes", head + sizes, "Identical" + sizes};
    }
    // Fewer words, each form in turn, but every count and both sizes: the
    // shift goes last, since the names row shows it too.
    const std::string first = hex_offset(counts.first);
    const std::string regions = count_text(counts.regions, "region", "regions");
    std::string full = "Differ";
    if (shift != 0) {
        full += " with B shifted" + shifted;
    }
    full += ": first at " + first + ", " + regions + ", " +
            count_text(counts.differing, "byte differs", "bytes differ") + sizes + " bytes";
    const std::string found = regions + ", " + count_text(counts.differing, "byte", "bytes");
    const std::string at_shift = shift != 0 ? ", B" + shifted : "";
    return {full, "Differ at " + first + at_shift + ": " + found + sizes + " bytes",
            "Differ at " + first + at_shift + ": " + found + sizes,
            "Differ at " + first + ": " + found + sizes, first + ": " + found + sizes};
}

std::string region_text(const numbered_region &r, uint64_t total) {
    const uint64_t length = r.where.last - r.where.start + 1;
    return "Region " + std::to_string(r.number) + " of " + std::to_string(total) + ": " +
           hex_offset(r.where.start) + ", " + count_text(length, "byte", "bytes");
}
