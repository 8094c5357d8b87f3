// The aligned view: the alignment kept, its map, its byte rows with a label
// column for each side (the keys that make it and move over its positions
// are in aligned_keys.cpp).
#include "aligned_view.h"
#include "layout.h"
#include "moved_view.h"
#include "row_cells.h"

#include "find.h"
#include "go_to.h"
#include "offsets.h"
#include "texts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <new>

const std::vector<stretch> &stretches_of(const viewer_state &state) {
    return *state.alignment->stretches;
}

std::vector<std::string> alignment_text(uint64_t pieces, const alignment_counts &counts,
                                        uint64_t moved, uint64_t moved_away, uint64_t size_a,
                                        uint64_t size_b) {
    const std::string c = std::to_string(counts.changed);
    const std::string i = std::to_string(counts.inserted - std::min(counts.inserted, moved));
    const std::string r = std::to_string(counts.removed - std::min(counts.removed, moved_away));
    const std::string m = std::to_string(moved);
    const std::string in_pieces = count_text(pieces, "piece", "pieces") + ": ";
    const std::string words =
        c + " changed, " + i + " inserted, " + r + " removed, " + m + " moved";
    const std::string short_words = c + " chg, " + i + " ins, " + r + " rem, " + m + " mov";
    const std::string sizes = " | A " + std::to_string(size_a) + " B " + std::to_string(size_b);
    return {"Aligned in " + in_pieces + words + sizes + " bytes",
            "Aligned in " + in_pieces + words + sizes, in_pieces + words + sizes,
            in_pieces + short_words + sizes, short_words + sizes,
            // At the last by their signs alone: every count and both sizes.
            "~" + c + " +" + i + " -" + r + " >" + m + sizes};
}

uint64_t aligned_top_label_b(const viewer_state &state) {
    return sides_at(stretches_of(state), state.top_offset).b;
}

uint64_t shown_offset(const viewer_state &state) {
    return a_offset_at(pairing_of(state), state.top_offset);
}

void leave_alignment(viewer_state &state) {
    const pairing fixed = state.shift;
    if (pairing_of(state) == fixed) {
        return; // already at fixed offsets
    }
    state.top_offset = shown_offset(state);
    state.aligned = false;
    state.shift = 0;
    state.max_size = compared_extent(state.side_a->size, state.side_b->size, 0);
    state.top_offset = std::min(state.top_offset, state.max_size);
}

void draw_aligned_rows(screen_frame &frame, const viewer_state &state, int first_row, int end_row) {
    const row_layout g = row_geometry(state);
    if (end_row <= first_row || g.column_units <= 1) {
        return;
    }
    const auto per_row = static_cast<size_t>(g.bytes_per_row);
    const size_t total = per_row * static_cast<size_t>(end_row - first_row);
    const position_bytes bytes = read_positions(source_of(state), state.top_offset, total);
    // A label as one run of cells; one that would pass the right edge is cut there.
    const auto draw_label = [&](int row, int column, uint64_t value) {
        const std::string label = row_label(value, g.digits);
        std::vector<frame_cell> cells;
        for (const char c : label) {
            cells.push_back(frame_cell{c, look::frame});
        }
        put_cells(frame, row, column, cells.data(), static_cast<int>(cells.size()));
    };
    row_cells cells = make_row_cells(per_row, state.mode);
    // Named bytes (both ends of a move, and copies) in a look of their own
    // on their side; the gap beside them keeps its look.
    const std::vector<named_span> spans = named_spans(stretches_of(state), state.alignment->blocks);
    size_t next_span = span_from(spans, state.top_offset);
    const auto mark_named = [&](size_t i, uint64_t position) {
        while (next_span < spans.size() && spans[next_span].end <= position) {
            ++next_span;
        }
        if (next_span == spans.size() || spans[next_span].first > position) {
            return;
        }
        const bool side_a = spans[next_span].kind == named_kind::moved_to;
        frame_cell *cell = side_a ? &cells.a[2 * i] : &cells.b[2 * i];
        cell[0].role = look::moved;
        cell[1].role = look::moved;
        if (cells.with_text) {
            (side_a ? cells.chars_a : cells.chars_b)[i].role = look::moved;
        }
    };
    for (int r = first_row; r < end_row; ++r) {
        const size_t first = per_row * static_cast<size_t>(r - first_row);
        bool labelled_a = false;
        bool labelled_b = false;
        for (size_t i = 0; i < per_row; ++i) {
            const position_sides &s = bytes.sides[first + i];
            const uint8_t a = bytes.a[first + i];
            const uint8_t b = bytes.b[first + i];
            // Each side's label gives its offset of the row's first byte on that side.
            if (s.has_a && !labelled_a) {
                draw_label(r, 2, s.a);
                labelled_a = true;
            }
            if (s.has_b && !labelled_b) {
                draw_label(r, g.label_b, s.b);
                labelled_b = true;
            }
            put_byte_cells(cells, i, s.has_a, a, s.has_b, b);
            mark_named(i, state.top_offset + first + i);
        }
        draw_row_cells(frame, cells, r, g);
    }
}

void draw_aligned_names_row(screen_frame &frame, const viewer_state &state, int row) {
    const row_layout g = row_geometry(state);
    // Built up step by step: a literal before a temporary string draws a
    // false warning from GCC 12.
    const auto field = [](const char *name, const char *after) {
        std::string text(1, ' ');
        text += display_name(base_name(name));
        text += after;
        text += "   ";
        return text;
    };
    // Each file's part at the top row's first position, where it has a byte.
    const position_sides top = sides_at(stretches_of(state), state.top_offset);
    const auto part = [](const file_side &side, bool has, uint64_t offset) {
        const std::string name = has ? shown_part_at(side.parts, offset, side.size) : "";
        return name.empty() ? std::string() : " " + name;
    };
    const std::string after_a = part(*state.side_a, top.has_a, top.a);
    const std::string after_b = " aligned" + part(*state.side_b, top.has_b, top.b);
    // Cut where the row ends, as the names row of fixed offsets is.
    const int cols = frame.cols;
    put_text(frame, row, g.side_a,
             cut_to_columns(field(shown_name(*state.side_a), after_a.c_str()), cols - g.side_a),
             look::frame);
    put_text(frame, row, g.side_b,
             cut_to_columns(field(shown_name(*state.side_b), after_b.c_str()), cols - g.side_b),
             look::frame);
}
