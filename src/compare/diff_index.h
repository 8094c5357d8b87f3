// The difference index: what one full pass over the pair learns, kept so
// that a resize, "n", "p" and "i" need not read the files again. The pass
// that builds the map builds it too, from a plain sequence of compared
// positions: where both sides have bytes (and what they are), where one side
// alone has them, where neither has.
//
// It holds the verdict counters, a tile summary (the extent cut into at most
// MAX_TILES tiles of equal size, each with how many offsets differ in it and
// how many regions start in it), and the exact regions while they fit in a
// memory bound; past it, the regions of the tiles where most regions start
// are dropped, and such a tile is read again when an answer needs it.
#pragma once

#include "diff_search.h"
#include "file_reads.h"
#include "progress.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Cell state codes of the difference map (also their colour pair numbers).
constexpr uint8_t CELL_SAME = 1;
constexpr uint8_t CELL_DIFFERENT = 2;
constexpr uint8_t CELL_NO_DATA = 3;

constexpr uint64_t MAX_TILES = uint64_t{1} << 20;
constexpr uint64_t MIN_TILE_SIZE = 4096;
// Room for exact regions: with the tile summary at its largest (8 MiB) the
// whole index stays well within 24 MiB.
constexpr size_t REGION_BUDGET_BYTES = size_t{8} << 20;

// The verdict of a whole pass.
struct diff_counts {
    uint64_t regions = 0;   // regions of differences (the rule of "n")
    uint64_t differing = 0; // offsets that differ, or where only one side has a byte
    uint64_t first = 0;     // the first differing offset (when regions > 0)
    uint64_t last = 0;      // the last differing offset (when regions > 0)
};

// What tells that a file is still the one a pass read.
struct file_stamp {
    uint64_t size = 0;
    int64_t mtime_sec = 0;
    int64_t mtime_nsec = 0;
    int64_t ctime_sec = 0;  // a rewrite that keeps the size and sets the
    int64_t ctime_nsec = 0; // modification time back still changes this
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const file_stamp &) const = default;
};

// The stamp of an open file now.
file_stamp stamp_of(int fd);

struct diff_index {
    uint64_t extent = 0; // positions [0, extent) were compared
    pairing b_pairing;   // how the files lined up in the pass
    file_stamp stamp_a;  // both files as the pass found them
    file_stamp stamp_b;
    side_span span_a; // where each side delivered bytes in the pass (a shift's)
    side_span span_b;
    uint64_t delivered_a = 0; // the file offset up to which each side delivered
    uint64_t delivered_b = 0;
    diff_counts counts;                   // the verdict
    uint64_t tile_size = 0;               // positions per tile (the last may be shorter)
    std::vector<uint32_t> tile_differing; // differing offsets per tile (saturated)
    std::vector<uint32_t> tile_starts;    // regions starting per tile (saturated)
    std::vector<bool> tile_dropped;       // the tile's regions were dropped: read it again
    std::vector<region> regions;          // exact regions of the other tiles, in order
};

// Tiles for an extent: at most MAX_TILES, each at least `min_tile` positions
// and a multiple of it.
uint64_t tile_size_for(uint64_t extent, uint64_t min_tile = MIN_TILE_SIZE);

// Builds an index from positions fed in order, each exactly once.
struct index_builder {
    diff_index index;
    size_t region_limit = 0;         // most regions kept at once
    uint32_t drop_from = UINT32_MAX; // tiles with this many starts or more are dropped
    int open = 0;                    // 0 none, 1 a region open
    region current{0, 0};            // the open region
    bool current_kept = false;       // and whether it is the last of `regions`
    uint64_t tile_now = 0;           // the tile of the last region start
    uint64_t tile_lo = UINT64_MAX;   // and its first position
};

// Starts an index over [0, extent) with tiles of at least `min_tile`
// positions and at most `region_budget` bytes of exact regions.
void index_begin(index_builder &b, uint64_t extent, uint64_t min_tile = MIN_TILE_SIZE,
                 size_t region_budget = REGION_BUDGET_BYTES);
// Positions [from, from + n) where both sides have bytes: a[i] and b[i].
void index_common(index_builder &b, uint64_t from, const uint8_t *a, const uint8_t *bytes_b,
                  size_t n);
// Positions [from, to) where both sides have bytes and they are all equal.
void index_equal(index_builder &b, uint64_t from, uint64_t to);
// Positions [from, to) where exactly one side has bytes.
void index_one_side(index_builder &b, uint64_t from, uint64_t to);
// Positions [from, to) where neither side has bytes.
void index_neither(index_builder &b, uint64_t from, uint64_t to);
// Closes what is still open and hands the index over.
diff_index index_end(index_builder &b);

// What one pass gives: the map's cell states and the index.
struct pass_result {
    std::vector<uint8_t> states;
    diff_index index;
};

// Sizes of a pass, for tests to shrink.
struct index_options {
    uint64_t min_tile = MIN_TILE_SIZE;
    size_t region_budget = REGION_BUDGET_BYTES;
};

// One full pass over the pair, front to back in windows of `chunk`
// positions: the states of the cells (cell_count cells, the first long_cells
// of cell_size + 1 positions, the rest of cell_size) and the index over their
// extent. A cell is the same when both sides deliver its whole run and it is
// equal, different when only one does or a byte differs, "no data" when
// neither does (and for every empty cell). A side delivers nothing from the
// first offset its file fails to deliver on. `progress` hears of the
// positions compared, of the extent; a pass it cancels leaves no index.
task_result<pass_result> compare_pass(const pair_source &source, int cell_count, uint64_t cell_size,
                                      uint64_t long_cells, size_t chunk,
                                      const task_progress &progress = {},
                                      const index_options &options = {});

// Whether the index was made for the same extent and pairing, with neither
// file's size, modification time or identity changed since the pass.
bool index_same_files(const diff_index &index, const pair_source &source, uint64_t extent);

// Whether the index still describes the pair: the same extent and pairing,
// neither file's size, modification time or identity changed since the pass,
// and neither side known to end earlier than the pass found.
bool index_current(const diff_index &index, const pair_source &source, uint64_t extent);

// The cell states a full pass would give, from the tiles: only a tile with
// differences that straddles a cell border is read (where both sides have
// bytes). `progress` hears of the position read, of the extent, before each
// read.
task_result<std::vector<uint8_t>> states_from_index(const diff_index &index,
                                                    const pair_source &source, int cell_count,
                                                    uint64_t cell_size, uint64_t long_cells,
                                                    const task_progress &progress = {});

// A region found through the index, with its number in offset order (from 1).
struct numbered_region {
    bool found = false;
    region where{0, 0};
    uint64_t number = 0;
};

// The exact regions that start in tile t, reading the tile (and at most two
// more for the last one's end) when its regions were dropped.
std::vector<region> tile_regions(const diff_index &index, const pair_source &source, uint64_t t);

// The region with the smallest start at or after `first`.
numbered_region next_indexed(const diff_index &index, const pair_source &source, uint64_t first);

// The region with the largest start below `limit`.
numbered_region previous_indexed(const diff_index &index, const pair_source &source,
                                 uint64_t limit);

// Memory the index holds, in bytes.
size_t index_bytes(const diff_index &index);

// What "i" says, longest form first (fitting_form picks one for the bar):
// "Identical | A 100 B 100 bytes", or "Differ: first at 0x10, 3 regions,
// 40 bytes differ | A 100 B 100 bytes"; with B shifted, "Identical with B
// shifted +0x200 | ..." and "Differ with B shifted +0x200: first at ...".
// The shorter forms say the same counts and sizes in fewer words.
std::vector<std::string> verdict_text(const diff_counts &counts, int64_t shift, uint64_t size_a,
                                      uint64_t size_b);

// What "n" and "p" say of the region they went to: "Region 3 of 45:
// 0x1234, 9 bytes", "Region 1 of 1: 0x0, 1 byte".
std::string region_text(const numbered_region &r, uint64_t total);
