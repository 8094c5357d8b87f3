// The help screen: every key, the colours, and the sizes compared.
#include "help.h"

#include "viewer.h"

#include <curses.h>

const std::vector<key_help> &key_helps() {
    static const std::vector<key_help> KEYS = {
        {"q, Escape", "quit"},
        {"m", "switch between ASCII mode and hex mode"},
        {"v", "switch between the mixed view and the full view"},
        {"Left, Right", "mixed view: cursor to the previous, next map cell"},
        {"Up, Down", "mixed view: cursor one map row up, down; full view: scroll a row"},
        {"Page Up, Down", "scroll one row of bytes"},
        {"n, p", "next, previous region of differences"},
        {"click", "mixed view: cursor to the map cell clicked"},
        {"double click", "mixed view: open the full view at the map cell"},
    };
    return KEYS;
}

std::vector<std::string> help_lines(uint64_t size_a, uint64_t size_b, uint64_t cell_size,
                                    uint64_t long_cells, int64_t shift) {
    std::vector<std::string> lines;
    for (const key_help &k : key_helps()) {
        std::string line = k.keys;
        line.resize(16, ' ');
        lines.push_back(line + k.does);
    }
    lines.emplace_back();
    lines.emplace_back("Bytes: blue equal, red different or only on this side, cyan none here.");
    lines.emplace_back(
        "Map cells: blue all equal, red any difference, cyan no data; yellow cursor.");
    lines.emplace_back();
    std::string sizes = "A " + std::to_string(size_a) + " bytes, B " + std::to_string(size_b) +
                        " bytes; one map cell covers " + std::to_string(cell_size);
    if (long_cells > 0) {
        sizes += " or " + std::to_string(cell_size + 1);
    }
    sizes += " bytes";
    if (shift != 0) {
        sizes += "; B shifted by " + std::to_string(shift);
    }
    lines.push_back(sizes + ".");
    lines.emplace_back("Any key closes this help.");
    return lines;
}

void draw_help(const viewer_state &state) {
    const std::vector<std::string> lines =
        help_lines(state.side_a->size, state.side_b->size, state.map.cell_size,
                   state.map.long_cells, state.shift);
    // A panel in the names row's colours over the body, from column 2 to
    // two columns before the right edge; lines longer than that are cut.
    const int width = state.cols - 4;
    if (width <= 0) {
        return;
    }
    const int pair = static_cast<int>(COLOR_PAIR(PAIR_FRAME));
    attron(pair);
    for (int row = 2; row <= state.rows - 3; ++row) {
        const auto i = static_cast<size_t>(row - 2);
        std::string text = " ";
        if (i < lines.size()) {
            text += lines[i];
        }
        text.resize(static_cast<size_t>(width), ' ');
        mvaddnstr(row, 2, text.c_str(), width);
    }
    attroff(pair);
}
