// Naming moved and copied blocks: the runs of matches the chain left out
// whose B side stands against a gap, and windows of inserted bytes found
// among the removed ones, checked byte for byte on the files, grown to their
// exact edges and cut where bytes inside them differ.
#include "align_stages.h"
#include "named_blocks.h"

#include "file_reads.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Bytes compared at a time when a candidate is checked.
constexpr size_t CHECK_BLOCK = size_t{1} << 16;

// A stretch of one file's offsets: [lo, hi).
struct span {
    uint64_t lo;
    uint64_t hi;
};

// The index of the span holding x, or of the first one after it.
size_t span_from(const std::vector<span> &spans, uint64_t x) {
    return static_cast<size_t>(
        std::upper_bound(spans.begin(), spans.end(), x,
                         [](uint64_t v, const span &s) { return v < s.hi; }) -
        spans.begin());
}

// The equal stretches of A's [a, a + n) beside B's [b, b + n), as offsets
// from their starts; a byte a file fails to deliver differs.
std::vector<span> equal_parts(int fd_a, uint64_t a, int fd_b, uint64_t b, uint64_t n) {
    std::vector<span> parts;
    std::vector<uint8_t> x(CHECK_BLOCK);
    std::vector<uint8_t> y(CHECK_BLOCK);
    bool open = false;
    for (uint64_t i = 0; i < n; i += CHECK_BLOCK) {
        const auto m = static_cast<size_t>(std::min<uint64_t>(CHECK_BLOCK, n - i));
        const size_t got =
            std::min(pread_full(fd_a, x.data(), m, a + i), pread_full(fd_b, y.data(), m, b + i));
        for (size_t j = 0; j < m; ++j) {
            const bool same = j < got && x[j] == y[j];
            if (same && !open) {
                parts.push_back({i + j, i + j + 1});
            } else if (same) {
                parts.back().hi = i + j + 1;
            }
            open = same;
        }
    }
    return parts;
}

// The blocks of B's [b, b + n) equal to A's [a, a + n), cut where A's bytes
// go from removed to still paired and back.
void add_by_kind(std::vector<named_block> &out, const std::vector<span> &removed, uint64_t a,
                 uint64_t b, uint64_t n) {
    uint64_t at = a;
    const uint64_t end = a + n;
    size_t k = span_from(removed, a);
    while (at < end) {
        const bool inside = k < removed.size() && removed[k].lo <= at;
        const uint64_t stop = inside ? std::min(end, removed[k].hi)
                                     : std::min(end, k < removed.size() ? removed[k].lo : end);
        if (stop - at >= NAMED_BLOCK_MIN) {
            out.push_back(
                {inside ? block_kind::moved : block_kind::copy, at, b + (at - a), stop - at});
        }
        if (inside) {
            ++k;
        }
        at = stop;
    }
}

// The bytes of a window hashed when gaps are matched with each other, and
// the distance between the windows of A indexed: every stretch of
// NAMED_BLOCK_MIN bytes holds a whole window.
constexpr uint64_t GAP_WINDOW = NAMED_BLOCK_MIN / 2;
// The removed bytes indexed at most (16 bytes an index entry per window,
// 4 MiB in all, and a filter of 1 MiB, small enough to stay in a cache),
// and the inserted bytes looked up at most.
constexpr uint64_t GAP_INDEX_BYTES = uint64_t{8} << 20;
constexpr uint64_t GAP_SCAN_BYTES = uint64_t{16} << 20;
// Windows found more often than this among the removed bytes are left out.
constexpr size_t GAP_REPEATS = 4;
// The candidates found so at most, and the least distance between two on
// one diagonal.
constexpr size_t GAP_CANDIDATES = size_t{1} << 18;
constexpr uint64_t GAP_STRIDE = 4096;
// The multiplier of the windows' polynomial hash.
constexpr uint64_t GAP_HASH = 0x9e3779b97f4a7c15ULL;
// Bits of the filter that spares most lookups of windows not indexed.
constexpr int GAP_FILTER_BITS = 23;
// Mixes a window's hash into the filter's second bit.
constexpr uint64_t GAP_MIX = 0xff51afd7ed558ccdULL;

struct window_entry {
    uint64_t hash;
    uint64_t a;
};

// The hash of n bytes: the sum of each byte times GAP_HASH to the power of
// the bytes after it.
uint64_t window_hash(const uint8_t *p, uint64_t n) {
    uint64_t h = 0;
    for (uint64_t i = 0; i < n; ++i) {
        h = h * GAP_HASH + p[i];
    }
    return h;
}

// Whether a window holds one byte value only: zeros and fill bytes match
// anywhere, and are no block's own.
bool uniform(const uint8_t *p) {
    return std::all_of(p, p + GAP_WINDOW, [&](uint8_t c) { return c == p[0]; });
}

// Gaps from the smallest: a large block holds anchors and is found by
// the runs; the small ones are what is looked for here.
std::vector<span> smallest_first(std::vector<span> spans) {
    std::stable_sort(spans.begin(), spans.end(),
                     [](const span &x, const span &y) { return x.hi - x.lo < y.hi - y.lo; });
    return spans;
}

// Candidates for blocks moved, found by matching the inserted bytes with
// the removed ones directly: small blocks hold no anchor often, and the
// chain's runs miss them. Every window of A's removed bytes at a multiple of
// GAP_WINDOW from a gap's start is indexed, and every window of B's inserted
// bytes looked up; a window found is a candidate, checked and grown later.
void add_gap_candidates(int fd_a, int fd_b, const std::vector<span> &inserted,
                        const std::vector<span> &removed, std::vector<piece> &candidates) {
    std::vector<window_entry> index;
    std::vector<uint8_t> buffer(CHECK_BLOCK + GAP_WINDOW);
    uint64_t indexed = 0;
    for (const span &s : smallest_first(removed)) {
        for (uint64_t at = s.lo; at + GAP_WINDOW <= s.hi && indexed < GAP_INDEX_BYTES;) {
            const uint64_t n =
                std::min<uint64_t>(CHECK_BLOCK, (s.hi - at) / GAP_WINDOW * GAP_WINDOW);
            if (pread_full(fd_a, buffer.data(), static_cast<size_t>(n), at) != n) {
                break;
            }
            for (uint64_t i = 0; i < n; i += GAP_WINDOW) {
                if (!uniform(buffer.data() + i)) {
                    index.push_back({window_hash(buffer.data() + i, GAP_WINDOW), at + i});
                }
            }
            at += n;
            indexed += n;
        }
    }
    if (index.empty()) {
        return;
    }
    std::sort(index.begin(), index.end(), [](const window_entry &x, const window_entry &y) {
        return x.hash < y.hash || (x.hash == y.hash && x.a < y.a);
    });
    // Windows repeated among the removed bytes say little about where a block came from.
    std::vector<window_entry> &kept = index;
    size_t n_kept = 0;
    for (size_t i = 0; i < index.size();) {
        size_t j = i;
        while (j < index.size() && index[j].hash == index[i].hash) {
            ++j;
        }
        if (j - i <= GAP_REPEATS) {
            for (size_t k = i; k < j; ++k) {
                kept[n_kept++] = index[k];
            }
        }
        i = j;
    }
    kept.resize(n_kept);
    // A filter of two bits a window spares the search of nearly every
    // window not indexed.
    std::vector<uint64_t> filter(size_t{1} << (GAP_FILTER_BITS - 6), 0);
    const auto bit1 = [](uint64_t h) { return h >> (64 - GAP_FILTER_BITS); };
    const auto bit2 = [](uint64_t h) { return (h * GAP_MIX) >> (64 - GAP_FILTER_BITS); };
    const auto set = [&](uint64_t f) { filter[f >> 6] |= uint64_t{1} << (f & 63); };
    const auto is_set = [&](uint64_t f) { return (filter[f >> 6] >> (f & 63) & 1) != 0; };
    for (const window_entry &e : kept) {
        set(bit1(e.hash));
        set(bit2(e.hash));
    }
    uint64_t top = 1; // GAP_HASH to the power of GAP_WINDOW - 1
    for (uint64_t i = 1; i < GAP_WINDOW; ++i) {
        top *= GAP_HASH;
    }
    uint64_t scanned = 0;
    size_t added = 0;
    int64_t last_diagonal = 0;
    uint64_t last_b = 0;
    for (const span &s : smallest_first(inserted)) {
        for (uint64_t at = s.lo; at + GAP_WINDOW <= s.hi && scanned < GAP_SCAN_BYTES;) {
            // The windows starting in [at, at + CHECK_BLOCK), with the bytes they need.
            const uint64_t n = std::min<uint64_t>(CHECK_BLOCK + GAP_WINDOW - 1, s.hi - at);
            if (pread_full(fd_b, buffer.data(), static_cast<size_t>(n), at) != n) {
                break;
            }
            const uint8_t *p = buffer.data();
            uint64_t h = window_hash(p, GAP_WINDOW);
            for (uint64_t i = 0;; ++i) {
                if (is_set(bit1(h)) && is_set(bit2(h)) && !uniform(p + i)) {
                    auto e = std::lower_bound(
                        kept.begin(), kept.end(), h,
                        [](const window_entry &x, uint64_t v) { return x.hash < v; });
                    for (; e != kept.end() && e->hash == h && added < GAP_CANDIDATES; ++e) {
                        // Along one diagonal a candidate grows over the
                        // windows after it: one every GAP_STRIDE is enough,
                        // as each grows back to where bytes differ.
                        const uint64_t b = at + i;
                        const int64_t d = diagonal(e->a, b);
                        if (added > 0 && d == last_diagonal && b - last_b < GAP_STRIDE) {
                            continue;
                        }
                        candidates.push_back({e->a, b, GAP_WINDOW});
                        last_diagonal = d;
                        last_b = b;
                        ++added;
                    }
                }
                if (i + GAP_WINDOW >= n) {
                    break;
                }
                h = (h - p[i] * top) * GAP_HASH + p[i + GAP_WINDOW];
            }
            const uint64_t step = n - (GAP_WINDOW - 1);
            at += step;
            scanned += step;
        }
    }
}

// The moved and copied blocks among `candidates` (pieces that the files
// may pair, each checked here) along an alignment of `pieces`; with
// `match_gaps`, the candidates of the gaps' own matching join them first.
std::vector<named_block> name_blocks(int fd_a, int fd_b, uint64_t size_a, uint64_t size_b,
                                     const std::vector<piece> &pieces,
                                     std::vector<piece> &candidates, bool match_gaps) {
    std::vector<span> inserted;
    std::vector<span> removed;
    for (const stretch &s : alignment_stretches(pieces, size_a, size_b)) {
        if (s.kind == stretch_kind::b_only) {
            inserted.push_back({s.b, s.b + s.length});
        } else if (s.kind == stretch_kind::a_only) {
            removed.push_back({s.a, s.a + s.length});
        }
    }
    std::vector<named_block> found;
    if (inserted.empty()) {
        return found;
    }
    if (match_gaps) {
        add_gap_candidates(fd_a, fd_b, inserted, removed, candidates);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const piece &x, const piece &y) { return x.b < y.b; });
    uint64_t named_to = 0; // B's bytes before this are named already
    for (const piece &c : candidates) {
        const size_t k = span_from(inserted, std::max(c.b, named_to));
        if (k == inserted.size()) {
            break;
        }
        const span &gap = inserted[k];
        const uint64_t lo = std::max({c.b, gap.lo, named_to});
        const uint64_t hi = std::min(c.b + c.length, gap.hi);
        if (hi <= lo || lo - c.b > c.a + c.length) {
            continue;
        }
        const uint64_t a = c.a + (lo - c.b);
        const uint64_t n = std::min(hi - lo, size_a - std::min(size_a, a));
        std::vector<span> parts = equal_parts(fd_a, a, fd_b, lo, n);
        if (parts.empty()) {
            continue;
        }
        // Grown over equal bytes at both ends, within the gap of B.
        const bool from_start = parts.front().lo == 0;
        const uint64_t back =
            from_start ? equal_backward(fd_a, a, fd_b, lo, std::min(lo - gap.lo, a)) : 0;
        for (span &p : parts) {
            p.lo += back;
            p.hi += back;
        }
        if (from_start) {
            parts.front().lo = 0;
        }
        if (parts.back().hi == n + back) {
            parts.back().hi += equal_forward(fd_a, a + n, fd_b, lo + n,
                                             std::min(gap.hi - (lo + n), size_a - (a + n)));
        }
        for (const span &p : parts) {
            if (p.hi - p.lo >= NAMED_BLOCK_MIN) {
                add_by_kind(found, removed, a - back + p.lo, lo - back + p.lo, p.hi - p.lo);
            }
        }
        if (!found.empty()) {
            named_to = std::max(named_to, found.back().b + found.back().length);
        }
    }
    return found;
}

// The bytes past named blocks' edges looked at, at most, when gaps are
// moved to fit them.
constexpr uint64_t SLIDE_STEPS = uint64_t{1} << 24;

// Single bytes of a file, read a block at a time; -1 past its end.
struct byte_reader {
    int fd;
    uint64_t base = UINT64_MAX;
    size_t got = 0;
    std::vector<uint8_t> block = std::vector<uint8_t>(4096);

    int at(uint64_t offset) {
        if (base == UINT64_MAX || offset < base || offset - base >= got) {
            base = offset / block.size() * block.size();
            got = pread_full(fd, block.data(), block.size(), base);
        }
        return offset - base < got ? block[offset - base] : -1;
    }
};

// Where a gap lies between two pieces, and what it may move over: pieces
// `left` and `left + 1` around it; `lo` and `hi` its offsets on its side.
struct gap_at {
    bool found = false;
    size_t left = 0;
    uint64_t lo = 0;
    uint64_t hi = 0;
};

// The gap of one side (B's when `in_b`: an insertion) that holds the
// offset x, between two pieces that pair the other side without a break.
gap_at gap_holding(const std::vector<piece> &pieces, uint64_t x, bool in_b) {
    const auto start = [&](const piece &p) { return in_b ? p.b : p.a; };
    const auto k = static_cast<size_t>(
        std::upper_bound(pieces.begin(), pieces.end(), x,
                         [&](uint64_t v, const piece &p) { return v < start(p); }) -
        pieces.begin());
    if (k == 0 || k == pieces.size()) {
        return {};
    }
    const piece &l = pieces[k - 1];
    const piece &r = pieces[k];
    const bool joined = in_b ? l.a + l.length == r.a : l.b + l.length == r.b;
    const uint64_t lo = start(l) + l.length;
    if (!joined || x < lo) {
        return {};
    }
    return {true, k - 1, lo, start(r)};
}

// The length of the span of `named` (spans of one side, in order) that
// holds the offset x; 0 for none.
uint64_t named_at(const std::vector<span> &named, uint64_t x) {
    const size_t k = span_from(named, x);
    return k < named.size() && named[k].lo <= x ? named[k].hi - named[k].lo : 0;
}

// Moves the gaps of an alignment over equal bytes, each to another placement
// that leaves as many bytes differing, where a named block goes on past the
// gap's edge: the gaps of both ends of a move are placed by the bytes around
// each, which may let one end's edge slide where the other's cannot, and the
// block would lose the bytes between. True when a gap moved; the blocks are
// then to be named again.
bool slide_gaps_to_blocks(int fd_a, int fd_b, std::vector<piece> &pieces,
                          const std::vector<named_block> &blocks) {
    byte_reader ra{fd_a};
    byte_reader rb{fd_b};
    // One reader for each stream of offsets, so that none reads a block
    // again for every byte: the bytes the pieces moved over pair with, and
    // those leaving each gap.
    byte_reader paired_a{fd_a};
    byte_reader paired_b{fd_b};
    byte_reader leaving_a{fd_a};
    byte_reader leaving_b{fd_b};
    std::vector<span> named_b;
    std::vector<span> named_a;
    for (const named_block &k : blocks) {
        named_b.push_back({k.b, k.b + k.length});
        if (k.kind == block_kind::moved) {
            named_a.push_back({k.a, k.a + k.length});
        }
    }
    std::sort(named_a.begin(), named_a.end(),
              [](const span &x, const span &y) { return x.lo < y.lo; });
    // Named A stretches may overlap: keep them as one list of disjoint spans.
    std::vector<span> merged_a;
    for (const span &x : named_a) {
        if (!merged_a.empty() && x.lo <= merged_a.back().hi) {
            merged_a.back().hi = std::max(merged_a.back().hi, x.hi);
        } else {
            merged_a.push_back(x);
        }
    }
    bool moved_any = false;
    // The bytes looked at in all, however many blocks and however far
    // periodic bytes would let their gaps move.
    uint64_t steps = SLIDE_STEPS;
    for (const named_block &k : blocks) {
        const bool moved = k.kind == block_kind::moved;
        for (const bool forward : {true, false}) {
            // The block's gaps, found from its last byte going forward, its first going back.
            const uint64_t edge_b = forward ? k.b + k.length - 1 : k.b;
            const uint64_t edge_a = forward ? k.a + k.length - 1 : k.a;
            const gap_at gb = gap_holding(pieces, edge_b, true);
            const gap_at ga = moved ? gap_holding(pieces, edge_a, false) : gap_at{};
            if (!gb.found || (moved && !ga.found)) {
                continue;
            }
            // Slides of each gap, in bytes, as the block goes on byte by byte
            // (a piece between the two gaps may be moved over at both of its
            // ends, one end by each gap).
            uint64_t slide_b = 0;
            uint64_t slide_a = 0;
            for (uint64_t t = 0;; ++t) {
                if (steps == 0 || (!forward && (k.a < t + 1 || k.b < t + 1))) {
                    break;
                }
                --steps;
                const uint64_t xa = forward ? k.a + k.length + t : k.a - 1 - t;
                const uint64_t xb = forward ? k.b + k.length + t : k.b - 1 - t;
                const int byte = rb.at(xb);
                if (byte < 0 || byte != ra.at(xa) || named_at(named_b, xb) != 0) {
                    break;
                }
                // A gap whose edge the block passes moves by a byte: the
                // byte entering pairs with what the leaving one paired with.
                const auto slides = [&](const gap_at &g, uint64_t x, bool in_b,
                                        const std::vector<span> &named, uint64_t &slide) {
                    if (x >= g.lo && x < g.hi) {
                        return true;
                    }
                    const uint64_t s = forward ? x - g.hi : g.lo - 1 - x;
                    const piece &by = pieces[forward ? g.left + 1 : g.left];
                    if (s + 1 >= by.length) {
                        return false;
                    }
                    const uint64_t leaving = forward ? g.lo + s : g.hi - 1 - s;
                    // A smaller block of B may give its bytes up to a larger
                    // one (the second naming cuts it); A's named bytes stay.
                    const uint64_t taken = named_at(named, leaving);
                    if (taken != 0 && (!in_b || taken >= k.length)) {
                        return false;
                    }
                    // The other side's byte paired with x by the piece moved over.
                    const uint64_t other = in_b ? (forward ? by.a + s : by.a + by.length - 1 - s)
                                                : (forward ? by.b + s : by.b + by.length - 1 - s);
                    const int o = in_b ? paired_a.at(other) : paired_b.at(other);
                    const int entering = in_b ? rb.at(x) : ra.at(x);
                    const int left_now = in_b ? leaving_b.at(leaving) : leaving_a.at(leaving);
                    if (o < 0 || o != entering || o != left_now) {
                        return false;
                    }
                    slide = s + 1;
                    return true;
                };
                uint64_t next_b = slide_b;
                uint64_t next_a = slide_a;
                if (!slides(gb, xb, true, named_b, next_b) ||
                    (moved && !slides(ga, xa, false, merged_a, next_a))) {
                    break;
                }
                slide_b = next_b;
                slide_a = next_a;
            }
            // Applies the slides found.
            const auto apply = [&](const gap_at &g, uint64_t slide) {
                if (slide == 0) {
                    return;
                }
                piece &l = pieces[g.left];
                piece &r = pieces[g.left + 1];
                if (forward) {
                    l.length += slide;
                    r = {r.a + slide, r.b + slide, r.length - slide};
                } else {
                    l.length -= slide;
                    r = {r.a - slide, r.b - slide, r.length + slide};
                }
                moved_any = true;
            };
            apply(gb, slide_b);
            if (moved) {
                apply(ga, slide_a);
            }
        }
    }
    return moved_any;
}

} // namespace

task_result<named_alignment> align_and_name(int fd_a, int fd_b, const task_progress &progress,
                                            const align_settings &settings) {
    std::vector<piece> candidates;
    task_result<std::vector<piece>> pieces =
        align_pair(fd_a, fd_b, progress, settings, &candidates);
    if (!finished(pieces)) {
        return {pieces.outcome};
    }
    named_alignment out;
    const uint64_t size_a = file_size_now(fd_a);
    const uint64_t size_b = file_size_now(fd_b);
    out.blocks = name_blocks(fd_a, fd_b, size_a, size_b, pieces.value, candidates, true);
    if (slide_gaps_to_blocks(fd_a, fd_b, pieces.value, out.blocks)) {
        out.blocks = name_blocks(fd_a, fd_b, size_a, size_b, pieces.value, candidates, true);
    }
    out.pieces = std::move(pieces.value);
    return {task_outcome::finished, std::move(out)};
}

uint64_t named_bytes(const std::vector<named_block> &blocks) {
    uint64_t n = 0;
    for (const named_block &k : blocks) {
        n += k.length;
    }
    return n;
}

uint64_t moved_away_bytes(const std::vector<named_block> &blocks) {
    // A's stretches may be named by more than one block of B: counted once.
    std::vector<span> moved;
    for (const named_block &k : blocks) {
        if (k.kind == block_kind::moved) {
            moved.push_back({k.a, k.a + k.length});
        }
    }
    std::sort(moved.begin(), moved.end(), [](const span &x, const span &y) { return x.lo < y.lo; });
    uint64_t n = 0;
    uint64_t to = 0;
    for (const span &s : moved) {
        const uint64_t lo = std::max(s.lo, to);
        if (s.hi > lo) {
            n += s.hi - lo;
            to = s.hi;
        }
    }
    return n;
}

std::vector<named_block> moved_by_a(const std::vector<named_block> &blocks) {
    std::vector<named_block> moved;
    for (const named_block &k : blocks) {
        if (k.kind == block_kind::moved) {
            moved.push_back(k);
        }
    }
    std::sort(moved.begin(), moved.end(),
              [](const named_block &x, const named_block &y) { return x.a < y.a; });
    return moved;
}

const char *named_kind_name(named_kind kind) {
    switch (kind) {
    case named_kind::moved_from:
        return "moved-from";
    case named_kind::copy_of:
        return "copy-of";
    case named_kind::moved_to:
        return "moved-to";
    case named_kind::plain:
        break;
    }
    return nullptr;
}

void for_each_named_part(const aligned_region &r, const std::vector<named_block> &blocks,
                         const std::vector<named_block> &moved,
                         const std::function<void(const named_part &)> &part) {
    const bool inserted = r.a_length == 0 && r.b_length > 0;
    const bool removed = r.b_length == 0 && r.a_length > 0;
    if (!inserted && !removed) {
        part({r, named_kind::plain, 0});
        return;
    }
    // The region's one side, cut at the edges of the blocks within it.
    const std::vector<named_block> &list = inserted ? blocks : moved;
    const uint64_t lo = inserted ? r.b : r.a;
    const uint64_t hi = lo + (inserted ? r.b_length : r.a_length);
    const auto start = [&](const named_block &k) { return inserted ? k.b : k.a; };
    auto k = std::upper_bound(list.begin(), list.end(), lo, [&](uint64_t v, const named_block &x) {
        return v < start(x) + x.length;
    });
    uint64_t at = lo;
    const auto tell = [&](uint64_t from, uint64_t to, const named_block *x) {
        if (to <= from) {
            return;
        }
        const named_kind kind = x == nullptr                   ? named_kind::plain
                                : !inserted                    ? named_kind::moved_to
                                : x->kind == block_kind::moved ? named_kind::moved_from
                                                               : named_kind::copy_of;
        const uint64_t other =
            x == nullptr ? 0 : (inserted ? x->a + (from - x->b) : x->b + (from - x->a));
        const aligned_region side = inserted ? aligned_region{r.a, 0, from, to - from}
                                             : aligned_region{from, to - from, r.b, 0};
        part({side, kind, other});
    };
    for (; k != list.end() && start(*k) < hi; ++k) {
        const uint64_t from = std::max(at, start(*k));
        const uint64_t to = std::min(hi, start(*k) + k->length);
        if (to <= from) {
            continue;
        }
        tell(at, from, nullptr);
        tell(from, to, &*k);
        at = to;
    }
    tell(at, hi, nullptr);
}
