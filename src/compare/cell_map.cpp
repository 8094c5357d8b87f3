// The difference map's partition of the extent into cells, and the state of
// each cell: built by a whole pass over both files, or told by the index.
#include "cell_map.h"

#include <algorithm>

void build_partition(cell_map &map, int map_width, int map_height, uint64_t max_size) {
    map.map_width = map_width;
    map.map_height = map_height;
    map.cell_count = map.map_width * map.map_height;
    const auto count = static_cast<uint64_t>(map.cell_count);
    map.cell_size = max_size / count;
    map.long_cells = max_size % count;
    // The long cells come first; when the extent is smaller than the map,
    // every cell past it is empty and starts at max_size.
    map.cell_start.assign(count, 0);
    uint64_t offset = 0;
    for (uint64_t k = 0; k < count; ++k) {
        map.cell_start[k] = offset;
        offset += map.cell_size + (k < map.long_cells ? 1 : 0);
    }
}

task_result<std::vector<uint8_t>> compute_cell_states(const pair_source &source, int cell_count,
                                                      uint64_t cell_size, uint64_t long_cells,
                                                      size_t chunk, const task_progress &progress) {
    auto pass = compare_pass(source, cell_count, cell_size, long_cells, chunk, progress);
    return {pass.outcome, std::move(pass.value.states)};
}

task_outcome build_cell_map(cell_map &map, int map_width, int map_height, uint64_t max_size,
                            const pair_source &source, const task_progress &progress,
                            std::optional<diff_index> *index) {
    // Running out of memory is for the caller to tell: a std::bad_alloc goes up.
    build_partition(map, map_width, map_height, max_size);
    task_result<std::vector<uint8_t>> states;
    if (index != nullptr && *index && index_current(**index, source, max_size)) {
        // Nothing changed since the last whole pass: its tiles tell the
        // states, and only a few tiles at cell borders are read.
        states = states_from_index(**index, source, map.cell_count, map.cell_size, map.long_cells,
                                   progress);
    } else {
        // A pass over other files, or another shift, reads both afresh;
        // where unchanged files were found to end earlier, that holds.
        const bool same_files =
            index != nullptr && *index && index_same_files(**index, source, max_size);
        if (source.ends != nullptr && !same_files) {
            *source.ends = {};
        }
        if (index != nullptr) {
            index->reset(); // a pass that does not finish leaves no index
        }
        auto pass = compare_pass(source, map.cell_count, map.cell_size, map.long_cells, MAP_CHUNK,
                                 progress);
        states = {pass.outcome, std::move(pass.value.states)};
        if (finished(pass) && index != nullptr) {
            *index = std::move(pass.value.index);
        }
    }
    if (!finished(states)) {
        return states.outcome;
    }
    map.cell_states = std::move(states.value);
    return task_outcome::finished;
}

int find_cursor_cell(const cell_map &map, uint64_t top_offset) {
    // The cells are laid out arithmetically (long cells first), so the
    // cursor cell is computed rather than searched for.
    const uint64_t long_span = map.long_cells * (map.cell_size + 1);
    if (top_offset < long_span) {
        return static_cast<int>(top_offset / (map.cell_size + 1));
    }
    if (map.cell_size == 0) {
        return static_cast<int>(map.long_cells); // the first empty cell
    }
    const uint64_t k = map.long_cells + (top_offset - long_span) / map.cell_size;
    const auto last = static_cast<uint64_t>(map.cell_count - 1);
    return static_cast<int>(std::min(k, last));
}

std::vector<uint8_t> states_now(const cell_map &map, const side_span &a, const side_span &b) {
    std::vector<uint8_t> states = map.cell_states;
    for (size_t k = 0; k < states.size(); ++k) {
        const uint64_t start = map.cell_start[k];
        const uint64_t end = start + map.cell_size + (k < map.long_cells ? 1 : 0);
        if (end == start) {
            break; // empty cells hold no data whatever is known
        }
        const bool got_a = span_covers(a, start, end);
        const bool got_b = span_covers(b, start, end);
        if (!got_a || !got_b) {
            states[k] = got_a || got_b ? CELL_DIFFERENT : CELL_NO_DATA;
        }
    }
    return states;
}
