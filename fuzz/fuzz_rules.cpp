// Fuzz target: the pure rules with arbitrary screens, sizes, offsets, keys
// and mouse events. Every property checked here is one the viewer relies on.
#include "find.h"
#include "go_to.h"
#include "key_event.h"
#include "viewer.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Takes the next n bytes of the input as a number (zeros past its end).
uint64_t take(const uint8_t *&data, size_t &size, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v = v << 8 | (size > 0 ? *data : 0);
        if (size > 0) {
            ++data;
            --size;
        }
    }
    return v;
}

void check(bool ok) {
    if (!ok) {
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int rows = MIN_ROWS + static_cast<int>(take(data, size, 2) % (1001 - MIN_ROWS));
    const int cols = MIN_COLS + static_cast<int>(take(data, size, 2) % (1001 - MIN_COLS));
    const uint64_t max_size = take(data, size, 8);
    const uint64_t top = take(data, size, 8);
    const auto key = static_cast<int>(static_cast<int32_t>(take(data, size, 4)));
    const int x = static_cast<int>(static_cast<int32_t>(take(data, size, 4)));
    const int y = static_cast<int>(static_cast<int32_t>(take(data, size, 4)));
    const auto buttons = static_cast<unsigned>(take(data, size, 4));
    const auto view = static_cast<view_kind>(take(data, size, 1) % 2);

    cell_map map;
    build_partition(map, cols - 4, rows - 11, max_size); // the map of a rows x cols screen
    check(map.cell_count == map.map_width * map.map_height && map.cell_count >= 30);
    // The partition covers 0 to max_size - 1 once, in order, long cells first.
    uint64_t next = 0;
    for (int k = 0; k < map.cell_count; ++k) {
        check(map.cell_start[static_cast<size_t>(k)] == next);
        next += map.cell_size + (static_cast<uint64_t>(k) < map.long_cells ? 1 : 0);
    }
    check(next == max_size);

    // The cursor is a valid cell, the one the scan over the start table gives.
    const int k = find_cursor_cell(map, top);
    check(k >= 0 && k < map.cell_count);
    const auto at = [&](int i) { return map.cell_start[static_cast<size_t>(i)]; };
    const auto stops = [&](int i) {
        return i == map.cell_count - 1 || at(i + 1) == at(i) || at(i + 1) > top;
    };
    check(stops(k) && (k == 0 || !stops(k - 1)));

    // Arrow targets (any other key stays) are valid cells within the extent.
    for (const int any : {key, LEFT_KEY, RIGHT_KEY, UP_KEY, DOWN_KEY}) {
        const int t = map_target_cell(k, any, map.map_width, map.cell_count);
        check(t >= 0 && t < map.cell_count && at(t) <= max_size);
    }

    // The mouse only ever points at a cell of the map.
    const mouse_action m =
        decide_mouse(x, y, buttons, view, rows, cols, map.map_width, map.cell_count);
    check(!m.move || (m.cell >= 0 && m.cell < map.cell_count));
    check(!(m.move || m.open_full) || view == VIEW_MIXED);

    // Scrolling stays within 0 and the extent, and never wraps.
    const row_layout g = row_geometry(cols, max_size);
    check(g.digits >= 1 && g.digits <= 16 && g.bytes_per_row == g.column_units - 1);
    const uint64_t down = scroll_row_down(top, g.column_units, max_size);
    const uint64_t up = scroll_row_up(top, g.column_units);
    check(down >= top && (down == top || down < max_size));
    check(up <= top);
    check(row_label(top, g.digits).size() >= static_cast<size_t>(g.digits) + 3);

    // End is where Page Down comes to rest; a screenful stays within the extent.
    const uint64_t end = end_offset(g.column_units, max_size);
    check(scroll_row_down(end, g.column_units, max_size) == end);
    check(end == 0 || end < max_size);
    const uint64_t forward = page_forward(top, g.column_units, max_size, rows);
    check(forward >= top && (forward == top || forward < max_size));

    // End shows the last full screen: the last byte is on it.
    const uint64_t last = last_screen_offset(g.column_units, max_size, rows);
    if (g.bytes_per_row > 0 && max_size > 0 && rows > 0) {
        const auto screen = static_cast<uint64_t>(g.bytes_per_row) * static_cast<uint64_t>(rows);
        check(last < max_size && max_size - 1 - last < screen);
    } else {
        check(last == 0);
    }
    // An offset brought back after the extent shrank is within Page Down's reach.
    const uint64_t brought_back = clamp_to_scrolling(top, g.column_units, max_size);
    check(brought_back <= top && brought_back <= end);

    // Whatever is left is typed text: a go-to names an offset in the
    // extent, a pattern has at least one byte, and the prompt keeps every
    // byte that is not a control character.
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (const std::optional<uint64_t> to = parse_offset(text, top, max_size)) {
        check(max_size == 0 ? *to == 0 : *to < max_size);
    }
    for (const byte_mode mode : {MODE_ASCII, MODE_HEX}) {
        if (const auto pattern = parse_pattern(text, mode != MODE_ASCII)) {
            check(!pattern->empty() && pattern->size() <= text.size());
        }
        for (prompt_kind kind : {prompt_kind::go_to, prompt_kind::find_forward}) {
            prompt_state p{kind, ""};
            size_t kept = 0;
            for (const char c : text) {
                const auto byte = static_cast<unsigned char>(c);
                edit_prompt(p, byte);
                kept = byte >= 0x20 && byte != 0x7f ? kept + 1 : kept;
            }
            check(p.text.size() <= kept && p.text.size() <= text.size());
            check(!prompt_line(p, mode, rows).empty());
        }
    }
    return 0;
}
