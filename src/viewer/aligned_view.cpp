// The aligned view: the alignment kept, its map, its byte rows with a label
// column for each side (the keys that make it and move over its positions
// are in aligned_keys.cpp).
#include "aligned_view.h"
#include "layout.h"
#include "row_cells.h"

#include "find.h"
#include "go_to.h"
#include "offsets.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <new>

const std::vector<stretch> &stretches_of(const viewer_state &state) {
    return *state.alignment->stretches;
}

std::string aligned_region_text(const std::vector<stretch> &stretches, const numbered_region &r,
                                uint64_t total) {
    const aligned_region g = region_sides(stretches, r.where.start, r.where.last);
    char text[160];
    snprintf(text, sizeof text,
             "Region %" PRIu64 " of %" PRIu64 ": A 0x%" PRIx64 " %" PRIu64 ", B 0x%" PRIx64
             " %" PRIu64,
             r.number, total, g.a, g.a_length, g.b, g.b_length);
    return text;
}

std::string alignment_text(uint64_t pieces, const alignment_counts &counts, uint64_t size_a,
                           uint64_t size_b) {
    char text[200];
    snprintf(text, sizeof text,
             "Aligned in %" PRIu64 " pieces: %" PRIu64 " changed, %" PRIu64 " inserted, %" PRIu64
             " removed | A %" PRIu64 " B %" PRIu64 " bytes",
             pieces, counts.changed, counts.inserted, counts.removed, size_a, size_b);
    return text;
}

uint64_t aligned_top_label(const viewer_state &state) {
    return sides_at(stretches_of(state), state.top_offset).a;
}

uint64_t shown_offset(const viewer_state &state) {
    return state.aligned ? aligned_top_label(state) : state.top_offset;
}

void leave_alignment(viewer_state &state) {
    if (!state.aligned) {
        return;
    }
    state.top_offset = aligned_top_label(state);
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
    put_text(frame, row, g.side_a, field(state.side_a->name, ""), look::frame);
    put_text(frame, row, g.side_b, field(state.side_b->name, " aligned"), look::frame);
}
