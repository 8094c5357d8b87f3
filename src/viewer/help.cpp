// The help screen: every key, the colours, and the sizes compared.
#include "help.h"

#include "keys.h"
#include "layout.h"
#include "viewer.h"

#include "offsets.h"

#include <utility>

const std::vector<key_help> &key_helps() {
    static const std::vector<key_help> KEYS = {
        {"q, Escape", "quit", "quit"},
        {"m, t, w", "ASCII or hex; hex and text together; 2^n bytes a row", ""},
        {"v", "to the full view", "to the mixed view"},
        {"Left, Right", "previous, next map cell", "nothing"},
        {"Up, Down", "map row up, down", "one row up, down"},
        {"Page Up, Page Down", "one row up, down", "the same"},
        {"Space, b", "five rows down, up", "a screen down, up"},
        {"Home, End", "first row, last screen", "the same"},
        {"g", "go to an offset: 0x1f4, 500, +16, -0x10, 64k, 1.5%", ""},
        {"n, p", "next, previous region of differences, and which of how many", ""},
        {"/, ?", "find text (hex bytes in hex mode) forward, backward", ""},
        {"i", "identical? or where they first differ, in how many regions and bytes", ""},
        {"] [  } {  =  s", "shift B by a byte, by a row; no shift; type a shift", ""},
        {"a", "align the whole pair; again: back to fixed offsets", ""},
        {"click, double click", "map cell: move there; open the full view there", ""},
        {"h, F1", "this help; any key closes it", ""},
    };
    return KEYS;
}

namespace {

// A line of columns, each padded to its width but the last.
std::string columns(std::initializer_list<std::pair<std::string, size_t>> parts) {
    std::string line;
    for (const auto &[text, width] : parts) {
        line += text;
        if (width > text.size()) {
            line.append(width - text.size(), ' ');
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

constexpr size_t KEYS_WIDTH = 21;
constexpr size_t MIXED_WIDTH = 26;

} // namespace

std::vector<std::string> help_lines(uint64_t size_a, uint64_t size_b, uint64_t cell_size,
                                    uint64_t long_cells, int64_t shift,
                                    std::optional<uint64_t> regions) {
    std::vector<std::string> lines;
    lines.push_back(columns({{"Keys", KEYS_WIDTH}, {"mixed view", MIXED_WIDTH}, {"full view", 0}}));
    for (const key_help &k : key_helps()) {
        lines.push_back(
            columns({{k.keys, KEYS_WIDTH}, {k.mixed, *k.full ? MIXED_WIDTH : 0}, {k.full, 0}}));
    }
    lines.emplace_back("Bytes: blue equal, red differ or only in this file, cyan no byte here.");
    lines.emplace_back("Map cells: blue equal, red differ, cyan no data; yellow: the cursor.");
    std::string sizes = "A " + std::to_string(size_a) + " bytes, B " + std::to_string(size_b);
    sizes += shift != 0 ? " (shifted" + shift_label(shift) + ")" : std::string(" bytes");
    if (regions) {
        // Early in the line, where a narrow screen still shows it.
        sizes += "; " + std::to_string(*regions) + (*regions == 1 ? " region" : " regions");
    }
    sizes += "; a map cell holds " + std::to_string(cell_size + (long_cells > 0 ? 1 : 0));
    if (long_cells > 0 && cell_size > 0) {
        sizes += " or " + std::to_string(cell_size);
    }
    sizes += " bytes.";
    lines.push_back(sizes);
    return lines;
}

void draw_help(screen_frame &frame, const viewer_state &state) {
    const std::vector<std::string> lines =
        help_lines(state.side_a->size, state.side_b->size, state.map.cell_size,
                   state.map.long_cells, state.shift,
                   state.index && state.index->shift == state.shift
                       ? std::optional<uint64_t>(state.index->counts.regions)
                       : std::nullopt);
    // A panel in the names row's colours over the body, from column 2 to
    // two columns before the right edge; lines longer than that are cut.
    const screen_layout l = layout_for(frame.rows, frame.cols, state.view);
    const int width = l.help_width;
    if (width <= 0) {
        return;
    }
    for (int row = l.help_first_row; row <= l.help_last_row; ++row) {
        const auto i = static_cast<size_t>(row - l.help_first_row);
        std::string text = " ";
        if (i < lines.size()) {
            text += lines[i];
        }
        text.resize(static_cast<size_t>(width), ' ');
        put_text(frame, row, l.help_col, text, look::frame, false, static_cast<size_t>(width));
    }
}

after_key open_help(viewer_state &state, loop_context &, const queued_key &) {
    state.help = true;
    return after_key::redraw;
}
