// Byte rows: both files side by side, position by position through the
// pairing shown, with row labels, the names row, the body of the full view
// and the row scrolling rules.
#include "viewer.h"

#include "aligned_view.h"
#include "hex_digits.h"
#include "layout.h"
#include "moved_view.h"
#include "offsets.h"
#include "row_cells.h"
#include "values_panel.h"

#include <algorithm>
#include <bit>
#include <cinttypes>

int label_digits(uint64_t max_size) {
    char hex[32];
    return snprintf(hex, sizeof hex, "%" PRIX64, max_size);
}

row_layout layout_rows(int cols, int digits, byte_mode mode, bool grid, bool label_b) {
    row_layout g{};
    g.digits = digits;
    g.side_a = digits + 5; // two blanks, then "0x", the digits and a space
    // Side B's own label (one blank column, then a label like side A's) takes
    // digits + 1 columns more than the three blank ones between the sides.
    const int b_label = label_b ? digits + 1 : 0;
    int fit;        // bytes per side that fit with three blank columns at the right
    int side_width; // columns of one side when `fit` bytes fit
    if (mode == MODE_HEX_TEXT) {
        // Per side: two columns of hex and one character per byte, with one
        // blank column between them.
        fit = std::max((cols - digits - 13 - b_label) / 6, 0);
        side_width = 3 * fit + 1;
    } else {
        // C++ division truncates toward zero, also for the negative widths of
        // very narrow screens, where no byte fits and the sides' columns
        // follow the same formula.
        fit = (cols - digits - 7 - b_label) / 4 - 1;
        side_width = 2 * fit;
    }
    g.label_b = label_b ? g.side_a + side_width + 1 : -1;
    g.side_b = label_b ? g.label_b + digits + 3 : g.side_a + side_width + 3;
    // On the grid the sides keep their columns and the rest of each row stays blank.
    g.bytes_per_row =
        grid ? (fit >= 1 ? static_cast<int>(std::bit_floor(static_cast<unsigned>(fit))) : 0) : fit;
    g.column_units = g.bytes_per_row + 1;
    g.text_a = mode == MODE_HEX_TEXT ? g.side_a + 2 * g.bytes_per_row + 1 : -1;
    g.text_b = mode == MODE_HEX_TEXT ? g.side_b + 2 * g.bytes_per_row + 1 : -1;
    return g;
}

row_layout row_geometry(int cols, uint64_t max_size) {
    return layout_rows(cols, label_digits(max_size), MODE_ASCII, false);
}

row_layout row_geometry(const viewer_state &state) {
    return layout_for(state).row;
}

int side_a_column(const row_layout &g) {
    return g.side_a;
}

int side_b_column(const row_layout &g) {
    return g.side_b;
}

byte_cell make_byte_cell(bool present, uint8_t value, bool other_present, uint8_t other_value,
                         int mode) {
    byte_cell cell{{' ', ' ', '\0'}, byte_pair(present, value, other_present, other_value)};
    if (!present) {
        return cell;
    }
    if (mode == MODE_ASCII) {
        cell.text[1] = byte_character(value);
    } else {
        cell.text[0] = hex_digit(value >> 4);
        cell.text[1] = hex_digit(value);
    }
    return cell;
}

char byte_character(uint8_t value) {
    return value >= 0x20 && value <= 0x7e ? static_cast<char>(value) : '.';
}

uint64_t grid_row_start(uint64_t offset, int bytes_per_row) {
    if (bytes_per_row <= 0) {
        return offset;
    }
    return offset - offset % static_cast<uint64_t>(bytes_per_row);
}

uint64_t scroll_row_up(uint64_t top_offset, int column_units) {
    if (column_units <= 1) {
        return top_offset;
    }
    const auto units = static_cast<uint64_t>(column_units);
    return top_offset >= units ? top_offset - (units - 1) : 0;
}

uint64_t scroll_row_down(uint64_t top_offset, int column_units, uint64_t max_size) {
    if (column_units <= 1) {
        return top_offset;
    }
    // A step is taken only when the new top row still holds at least two
    // bytes of the longer file: top_offset + column_units < max_size, written
    // so that it cannot wrap around.
    const auto units = static_cast<uint64_t>(column_units);
    if (top_offset < max_size && max_size - top_offset > units) {
        return top_offset + (units - 1);
    }
    return top_offset;
}

void scroll_row_up(viewer_state &state) {
    state.top_offset = scroll_row_up(state.top_offset, row_geometry(state).column_units);
}

void scroll_row_down(viewer_state &state) {
    state.top_offset =
        scroll_row_down(state.top_offset, row_geometry(state).column_units, state.max_size);
}

std::string row_label(uint64_t value, int digits) {
    char hex[16];
    int n = 0;
    do {
        hex[n++] = hex_digit(static_cast<unsigned>(value & 0xf));
        value >>= 4;
    } while (value != 0);
    std::string label = "0x";
    label.append(static_cast<size_t>(std::max(digits - n, 0)), '0');
    while (n > 0) {
        label += hex[--n];
    }
    label += ' ';
    return label;
}

void draw_offset_column(screen_frame &frame, int first_row, int end_row, uint64_t start_offset,
                        int digits, int bytes_per_row) {
    // On screens too narrow for a byte cell every label shows the start offset.
    const uint64_t step = bytes_per_row > 0 ? static_cast<uint64_t>(bytes_per_row) : 0;
    uint64_t value = start_offset;
    frame_cell cells[32];
    for (int r = first_row; r < end_row; ++r) {
        // Labels are never cut: a value with more digits than `digits` runs
        // on into side A's first cell, which is drawn after it. A label that
        // fits its row goes in as one run of cells; one that reaches the
        // right edge wraps into the next row, as printed text does.
        const std::string label = row_label(value, digits);
        const auto length = static_cast<int>(label.size());
        if (2 + length <= frame.cols) {
            for (int i = 0; i < length; ++i) {
                cells[i] = frame_cell{label[static_cast<size_t>(i)], look::frame};
            }
            put_cells(frame, r, 2, cells, length);
        } else {
            put_text(frame, r, 2, label, look::frame);
        }
        value += step;
    }
}

namespace {

// Marks the named bytes of a row of positions [first, end) in their look on
// their side: A's moved bytes, B's moved or copied ones; the gap beside them
// keeps its look. `next` is the first span that may reach the row.
void mark_named(row_cells &cells, const std::vector<named_span> &spans, size_t &next,
                uint64_t first, uint64_t end) {
    while (next < spans.size() && spans[next].end <= first) {
        ++next;
    }
    for (size_t k = next; k < spans.size() && spans[k].first < end; ++k) {
        const named_span &s = spans[k];
        const bool side_a = s.kind == named_kind::moved_to;
        for (uint64_t p = std::max(s.first, first); p < std::min(s.end, end); ++p) {
            const auto i = static_cast<size_t>(p - first);
            frame_cell *cell = side_a ? &cells.a[2 * i] : &cells.b[2 * i];
            cell[0].role = look::moved;
            cell[1].role = look::moved;
            if (cells.with_text) {
                (side_a ? cells.chars_a : cells.chars_b)[i].role = look::moved;
            }
        }
    }
}

// A row label at a column, as draw_offset_column puts it.
void put_label(screen_frame &frame, int row, int column, uint64_t value, int digits) {
    const std::string label = row_label(value, digits);
    const auto length = static_cast<int>(label.size());
    if (column + length <= frame.cols) {
        frame_cell cells[32];
        for (int i = 0; i < length; ++i) {
            cells[i] = frame_cell{label[static_cast<size_t>(i)], look::frame};
        }
        put_cells(frame, row, column, cells, length);
    } else {
        put_text(frame, row, column, label, look::frame);
    }
}

// Each side's label on a row of `n` positions: its offset of its first
// byte there, none when the row has none of its bytes.
void put_side_labels(screen_frame &frame, int row, const row_layout &g, const position_sides *sides,
                     size_t n) {
    bool labelled_a = false;
    bool labelled_b = false;
    for (size_t i = 0; i < n && !(labelled_a && labelled_b); ++i) {
        if (!labelled_a && sides[i].has_a) {
            put_label(frame, row, 2, sides[i].a, g.digits);
            labelled_a = true;
        }
        if (!labelled_b && sides[i].has_b) {
            put_label(frame, row, g.label_b, sides[i].b, g.digits);
            labelled_b = true;
        }
    }
}

} // namespace

void draw_rows(screen_frame &frame, int first_row, int end_row, const pair_source &source,
               uint64_t start_offset, const row_layout &g, byte_mode mode,
               const std::vector<named_span> &spans) {
    // One label column (a shift: A's offsets are the positions, B's the same
    // up to the shift) labels every row with its first position, also where
    // no byte fits or neither side has bytes; with a column for each side,
    // each gives that side's offset of its first byte on the row.
    const bool own_labels = g.label_b >= 0;
    if (!own_labels) {
        draw_offset_column(frame, first_row, end_row, start_offset, g.digits, g.bytes_per_row);
    }
    if (end_row <= first_row || g.bytes_per_row <= 0) {
        return; // no row, or no byte fits: neither file is read
    }
    const auto per_row = static_cast<size_t>(g.bytes_per_row);
    // The rows run on from one to the next, so each side's bytes for all of
    // them come with one positioned read; a byte is present when its side
    // delivered it.
    const size_t total = per_row * static_cast<size_t>(end_row - first_row);
    const position_bytes bytes = read_positions(source, start_offset, total);
    row_cells cells = make_row_cells(per_row, mode);
    size_t next_span = span_from(spans, start_offset);
    for (int r = first_row; r < end_row; ++r) {
        const size_t first = per_row * static_cast<size_t>(r - first_row);
        if (own_labels) {
            put_side_labels(frame, r, g, bytes.sides.data() + first, per_row);
        }
        for (size_t i = 0; i < per_row; ++i) {
            const size_t at = first + i;
            const position_sides &here = bytes.sides[at];
            put_byte_cells(cells, i, here.has_a, bytes.a[at], here.has_b, bytes.b[at]);
        }
        if (!spans.empty()) {
            mark_named(cells, spans, next_span, start_offset + first,
                       start_offset + first + per_row);
        }
        draw_row_cells(frame, cells, r, g);
    }
}

row_cells make_row_cells(size_t per_row, byte_mode mode) {
    row_cells cells;
    for (int v = 0; v < 256; ++v) {
        const byte_cell cell = make_byte_cell(true, static_cast<uint8_t>(v), true, 0, mode);
        cells.text[v][0] = cell.text[0];
        cells.text[v][1] = cell.text[1];
    }
    cells.with_text = mode == MODE_HEX_TEXT;
    cells.a.resize(2 * per_row);
    cells.b.resize(2 * per_row);
    cells.chars_a.resize(cells.with_text ? per_row : 0);
    cells.chars_b.resize(cells.with_text ? per_row : 0);
    return cells;
}

void draw_row_cells(screen_frame &frame, const row_cells &cells, int row, const row_layout &g) {
    const auto length = static_cast<int>(cells.a.size());
    put_cells(frame, row, g.side_a, cells.a.data(), length);
    put_cells(frame, row, g.side_b, cells.b.data(), length);
    if (cells.with_text) {
        const auto per_row = static_cast<int>(cells.chars_a.size());
        put_cells(frame, row, g.text_a, cells.chars_a.data(), per_row);
        put_cells(frame, row, g.text_b, cells.chars_b.data(), per_row);
    }
}

void draw_names_row(screen_frame &frame, int row, const file_side &side_a, const file_side &side_b,
                    const row_layout &g, const pairing &b, uint64_t top_offset) {
    // One column before each name and three after it, in the names' colours.
    // Side B's name is followed by how the pairing stands it beside A (its
    // shift, or " aligned"), then each name by its file's part at the top
    // position, where the file has a byte there.
    const auto field = [](const char *name, const std::string &after, const std::string &part) {
        std::string text(1, ' ');
        text += display_name(base_name(name));
        text += after;
        if (!part.empty()) {
            text += ' ';
            text += part;
        }
        text += "   ";
        return text;
    };
    const position_sides top = sides_at(b, top_offset);
    const auto part = [](const file_side &side, bool has, uint64_t offset) {
        return has ? shown_part_at(side.parts, offset, side.size) : std::string();
    };
    const std::string a = field(shown_name(side_a), "", part(side_a, top.has_a, top.a));
    const std::string b_text =
        field(shown_name(side_b), b.spelt_out() ? " aligned" : shift_label(b.shift),
              part(side_b, top.has_b, top.b));
    // Each name is cut where the row ends, never wrapping over the byte rows;
    // side B's, put last, covers any overlap.
    const int cols = frame.cols;
    put_text(frame, row, side_a_column(g), cut_to_columns(a, cols - side_a_column(g)), look::frame);
    put_text(frame, row, side_b_column(g), cut_to_columns(b_text, cols - side_b_column(g)),
             look::frame);
}

void draw_full_view(screen_frame &frame, const viewer_state &state, const file_side &side_a,
                    const file_side &side_b) {
    const screen_layout l = layout_for(state);
    const pair_source source = source_of(state);
    draw_rows(frame, l.first_byte_row, l.end_byte_row, source, state.top_offset, l.row, state.mode,
              named_spans_of(state));
    draw_names_row(frame, l.names_row, side_a, side_b, l.row, source.b_pairing, state.top_offset);
    draw_values_panel(frame, state, l.values_row, l.values_rows);
}
