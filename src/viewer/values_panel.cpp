// The values panel: the table of what the top position's bytes mean in both
// files, its reading of those bytes, and its drawing.
#include "values_panel.h"

#include "aligned_view.h"
#include "layout.h"
#include "viewer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// A number type of the panel: its width in bytes, whether it is signed, a
// floating-point one.
struct value_type {
    const char *name;
    size_t width;
    bool is_signed;
    bool is_float;
};

constexpr value_type TYPES[] = {
    {"u8", 1, false, false},  {"s8", 1, true, false},   {"u16", 2, false, false},
    {"s16", 2, true, false},  {"u32", 4, false, false}, {"s32", 4, true, false},
    {"u64", 8, false, false}, {"s64", 8, true, false},  {"f32", 4, false, true},
    {"f64", 8, false, true},
};

// The first `width` bytes as an unsigned number in either byte order.
uint64_t assemble(const std::vector<uint8_t> &bytes, size_t width, bool big_endian) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        const uint8_t byte = bytes[big_endian ? i : width - 1 - i];
        value = (value << 8) | byte;
    }
    return value;
}

// The shortest text that reads back as the same floating-point value.
template <typename F> std::string float_text(F value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string number_text(const std::vector<uint8_t> &bytes, const value_type &type,
                        bool big_endian) {
    const uint64_t raw = assemble(bytes, type.width, big_endian);
    char text[32];
    if (type.is_float) {
        if (type.width == 4) {
            return float_text(std::bit_cast<float>(static_cast<uint32_t>(raw)));
        }
        return float_text(std::bit_cast<double>(raw));
    }
    if (type.is_signed) {
        // Sign-extended from the type's width.
        const unsigned shift = static_cast<unsigned>(64 - 8 * type.width);
        const auto value = static_cast<int64_t>(raw << shift) >> shift;
        snprintf(text, sizeof text, "%" PRId64, value);
    } else {
        snprintf(text, sizeof text, "%" PRIu64, raw);
    }
    return text;
}

// The length of a valid UTF-8 sequence at bytes[i] of a printable character
// (none of the C0 or C1 controls, DEL, surrogates or overlong forms), 0 when
// there is none.
size_t printable_sequence(const std::vector<uint8_t> &bytes, size_t i) {
    const uint8_t lead = bytes[i];
    if (lead >= 0x20 && lead < 0x7f) {
        return 1;
    }
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (i + length > bytes.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((bytes[i + k] & 0xc0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (bytes[i + k] & 0x3fu);
    }
    const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < smallest || code < 0xa0 || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) {
        return 0;
    }
    return length;
}

// The bytes as text: printable characters as themselves, every other byte as '.'.
std::string text_of(const std::vector<uint8_t> &bytes, bool utf8_screen) {
    std::string text;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = printable_sequence(bytes, i);
        if (n == 0 || (n > 1 && !utf8_screen)) {
            text += '.';
            ++i;
        } else {
            text.append(bytes.begin() + static_cast<long>(i),
                        bytes.begin() + static_cast<long>(i + n));
            i += n;
        }
    }
    return text;
}

std::string header_of(const char *side, const value_bytes &v) {
    char text[40];
    if (!v.present) {
        return side;
    }
    snprintf(text, sizeof text, "%s 0x%" PRIx64, side, v.offset);
    return text;
}

} // namespace

std::vector<value_row> value_table(const value_bytes &a, const value_bytes &b, bool utf8_screen) {
    const std::string dash = utf8_screen ? "\u2014" : "-";
    const auto cell = [&](const value_bytes &v, const value_type &type, bool big_endian) {
        if (!v.present || v.bytes.empty()) {
            return std::string("no byte");
        }
        return v.bytes.size() < type.width ? dash : number_text(v.bytes, type, big_endian);
    };
    std::vector<value_row> rows;
    rows.push_back({"values", header_of("A", a), header_of("B", b), false});
    for (const value_type &type : TYPES) {
        for (const bool big_endian : {false, true}) {
            if (type.width == 1 && big_endian) {
                continue; // one byte has one order
            }
            value_row row;
            row.label = type.name;
            if (type.width > 1) {
                row.label += big_endian ? " be" : " le";
            }
            row.a = cell(a, type, big_endian);
            row.b = cell(b, type, big_endian);
            row.differs = row.a != row.b;
            rows.push_back(row);
        }
    }
    value_row text{"utf-8", "no byte", "no byte", false};
    if (a.present && !a.bytes.empty()) {
        text.a = text_of(a.bytes, utf8_screen);
    }
    if (b.present && !b.bytes.empty()) {
        text.b = text_of(b.bytes, utf8_screen);
    }
    text.differs = text.a != text.b;
    rows.push_back(text);
    return rows;
}

value_bytes top_value_bytes(const viewer_state &state, bool side_b) {
    const pair_source source = source_of(state);
    value_bytes v;
    // Where this side's byte of the top position is, if it has one there, as
    // the pairing says (a shift, or the stretches of an alignment); the
    // values read on in that side's own file from there.
    const pair_reader reader(source, 1);
    const position_sides s = reader.sides(state.top_offset);
    v.present = side_b ? s.has_b : s.has_a;
    v.offset = side_b ? s.b : s.a;
    if (v.present) {
        v.bytes.resize(VALUE_BYTES);
        v.bytes.resize(
            pread_full(side_b ? source.fd_b : source.fd_a, v.bytes.data(), VALUE_BYTES, v.offset));
        v.present = !v.bytes.empty();
    }
    return v;
}

void draw_values_panel(screen_frame &frame, const viewer_state &state, int first_row, int rows) {
    if (rows <= 0) {
        return;
    }
    const std::vector<value_row> table =
        value_table(top_value_bytes(state, false), top_value_bytes(state, true), MB_CUR_MAX > 1);
    // The labels from column 2, then A's and B's columns, each cut before
    // the next one starts.
    constexpr int LABEL_COL = 2;
    constexpr int A_COL = 10;
    const int column = std::max((frame.cols - A_COL - 2) / 2, 1);
    const int b_col = A_COL + column;
    const auto put_cut = [&](int row, int col, const std::string &text, int width, look role) {
        if (width > 0) {
            put_text(frame, row, col, cut_to_columns(text, width), role);
        }
    };
    for (int r = 0; r < rows && static_cast<size_t>(r) < table.size(); ++r) {
        const value_row &v = table[static_cast<size_t>(r)];
        const int row = first_row + r;
        if (r == 0) {
            // The header: a bar across the panel's width.
            const std::string blank(static_cast<size_t>(std::max(frame.cols - 4, 0)), ' ');
            put_text(frame, row, LABEL_COL, blank, look::frame);
        }
        const look role = r == 0 ? look::frame : look::plain;
        put_cut(row, LABEL_COL, v.label, A_COL - LABEL_COL - 1, role);
        put_cut(row, A_COL, v.a, column - 1, role);
        put_cut(row, b_col, v.b, frame.cols - 2 - b_col, v.differs ? look::different : role);
    }
}
