// Going anywhere: the rules of "g", Home, End, Space and "b" on plain values
// (their keys are in go_to_keys.cpp).
#include "go_to.h"

#include "viewer.h"

#include <algorithm>

uint64_t end_offset(int column_units, uint64_t max_size) {
    // From 0, Page Down steps by bytes_per_row while the new top row keeps
    // at least two bytes: the k-th step is taken while k * step <= max_size - 2.
    if (column_units <= 1 || max_size < 2) {
        return 0;
    }
    const auto step = static_cast<uint64_t>(column_units - 1);
    return (max_size - 2) / step * step;
}

uint64_t last_screen_offset(int column_units, uint64_t max_size, int rows) {
    if (column_units <= 1 || max_size == 0 || rows < 1) {
        return 0;
    }
    const auto step = static_cast<uint64_t>(column_units - 1);
    const uint64_t last_row = (max_size - 1) / step * step;
    const uint64_t above = static_cast<uint64_t>(rows - 1) * step;
    return last_row > above ? last_row - above : 0;
}

uint64_t go_to_top(uint64_t from, uint64_t at, int direction, int row_width, uint64_t extent) {
    uint64_t top = grid_row_start(at, row_width);
    if (direction > 0) {
        if (at > from && top <= from) {
            // Rounding down would undo the move: the next row of the grid.
            const uint64_t next =
                grid_row_start(from, row_width) + static_cast<uint64_t>(row_width);
            top = next < extent ? next : from;
        }
        return std::max(top, from);
    }
    return direction < 0 ? std::min(top, from) : top;
}

uint64_t clamp_to_scrolling(uint64_t top_offset, int column_units, uint64_t max_size) {
    return std::min(top_offset, end_offset(column_units, max_size));
}

uint64_t page_back(uint64_t top_offset, int column_units, int rows) {
    for (int i = 0; i < rows; ++i) {
        top_offset = scroll_row_up(top_offset, column_units);
    }
    return top_offset;
}

uint64_t page_forward(uint64_t top_offset, int column_units, uint64_t max_size, int rows) {
    for (int i = 0; i < rows; ++i) {
        top_offset = scroll_row_down(top_offset, column_units, max_size);
    }
    return top_offset;
}
