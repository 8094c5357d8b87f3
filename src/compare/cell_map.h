// The difference map's partition of the extent into cells, and the state of
// each cell. A map is a rectangle of map_width x map_height cells; where it
// stands on the screen is the viewer's business.
#pragma once

#include "diff_index.h"
#include "file_reads.h"

#include "progress.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The difference map: the whole extent split into one run per cell.
struct cell_map {
    int map_width = 0;                // cells per map row
    int map_height = 0;               // map rows
    int cell_count = 0;               // map_width * map_height
    uint64_t cell_size = 0;           // max_size (the extent compared) / cell_count
    uint64_t long_cells = 0;          // leading cells that hold one byte more
    std::vector<uint64_t> cell_start; // first offset of each cell
    std::vector<uint8_t> cell_states; // CELL_* code of each cell
};

// Read size per side when the map is built; page-aligned buffers of this size.
constexpr size_t MAP_CHUNK = size_t{1} << 20;

// Fills the geometry and the start table of a map of map_width x map_height
// cells over max_size positions (the extent compared).
void build_partition(cell_map &map, int map_width, int map_height, uint64_t max_size);

// The states of all cells, reading both files front to back in chunks of
// `chunk` bytes. A cell is the same when both sides deliver its whole run and
// it is equal, different when only one does or a byte differs, and "no data"
// when neither does (and for every empty cell). A side delivers nothing from
// the first offset its file fails to deliver on. `progress` hears of the
// positions compared, of the extent.
task_result<std::vector<uint8_t>> compute_cell_states(const pair_source &source, int cell_count,
                                                      uint64_t cell_size, uint64_t long_cells,
                                                      size_t chunk = MAP_CHUNK,
                                                      const task_progress &progress = {});

// Builds (or rebuilds) the whole map of map_width x map_height cells over
// max_size positions; when `progress` cancels it, the map is left to be
// built again. With `index`, a current index answers without a whole pass;
// otherwise the pass makes a new one there (and leaves none when it is
// cancelled).
task_outcome build_cell_map(cell_map &map, int map_width, int map_height, uint64_t max_size,
                            const pair_source &source, const task_progress &progress = {},
                            std::optional<diff_index> *index = nullptr);

// The cell that holds top_offset; past the data, the first empty cell or the last cell.
int find_cursor_cell(const cell_map &map, uint64_t top_offset);

// The map's states as they stand once a side is known to end earlier than
// the build saw: a cell that a side no longer holds whole is different when
// the other side holds it, no data when neither does; a cell both sides still
// hold keeps the state of its build.
std::vector<uint8_t> states_now(const cell_map &map, const side_span &a, const side_span &b);
