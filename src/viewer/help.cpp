// The help screen: every key, the colours, and the sizes compared.
#include "help.h"

#include "aligned_view.h"
#include "key_table.h"
#include "layout.h"
#include "moved_view.h"
#include "viewer.h"

#include "offsets.h"
#include "texts.h"

#include <utility>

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
                                    std::optional<uint64_t> regions, std::string_view kind_a,
                                    std::string_view kind_b, bool monochrome) {
    std::vector<std::string> lines;
    lines.push_back(columns({{"Keys", KEYS_WIDTH}, {"mixed view", MIXED_WIDTH}, {"full view", 0}}));
    for (const key_entry &k : key_table()) {
        lines.push_back(
            columns({{k.keys, KEYS_WIDTH}, {k.mixed, *k.full ? MIXED_WIDTH : 0}, {k.full, 0}}));
    }
    if (monochrome) {
        lines.emplace_back(
            "Bytes: plain equal, reverse differ/only here, underlined moved, blank none.");
        lines.emplace_back("Map cells: . equal, # differ, m moved, blank no data; +: the cursor.");
    } else {
        lines.emplace_back(
            "Bytes: blue equal, red differ or only here, magenta moved, cyan no byte.");
        lines.emplace_back(
            "Map cells: blue equal, red differ, magenta moved, cyan none; yellow cursor.");
    }
    // Two lines, so that the sizes and counts stay whole at 80 columns.
    std::string sizes = "A " + std::to_string(size_a) + " bytes, B " + std::to_string(size_b);
    sizes += shift != 0 ? " shifted" + shift_label(shift) : std::string(" bytes");
    if (regions) {
        sizes += "; " + count_text(*regions, "region", "regions");
    }
    lines.push_back(sizes + ".");
    const uint64_t largest = cell_size + (long_cells > 0 ? 1 : 0);
    std::string cells = "A map cell holds ";
    if (long_cells > 0 && cell_size > 0) {
        cells += std::to_string(largest) + " or " + std::to_string(cell_size) + " bytes.";
    } else {
        cells += count_text(largest, "byte", "bytes") + ".";
    }
    lines.push_back(cells);
    if (!kind_a.empty() || !kind_b.empty()) {
        for (std::string &line : kind_lines(kind_a, kind_b)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::vector<std::string> kind_lines(std::string_view kind_a, std::string_view kind_b) {
    const std::string a(kind_a);
    const std::string b(kind_b);
    if (a == b) {
        return {"A, B: " + a};
    }
    std::string one = "A: " + a + "; B: " + b;
    if (one.size() <= 76) {
        return {one};
    }
    return {"A: " + a, "B: " + b};
}

void draw_help(screen_frame &frame, const viewer_state &state) {
    const pair_source source = source_of(state);
    std::optional<uint64_t> regions;
    if (state.index && state.index->b_pairing == source.b_pairing) {
        // In the aligned view a named block is a region of its own, as "n" counts.
        regions = state.index->b_pairing.spelt_out() && state.alignment
                      ? region_total(*state.index, source, *state.index->b_pairing.stretches,
                                     state.alignment->blocks)
                      : state.index->counts.regions;
    }
    const std::vector<std::string> lines = help_lines(
        state.side_a->size, state.side_b->size, state.map.cell_size, state.map.long_cells,
        state.shift, regions, state.side_a->parts.kind, state.side_b->parts.kind, state.monochrome);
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
