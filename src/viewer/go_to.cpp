// Going anywhere: the rules of "g", Home, End, Space and "b".
#include "go_to.h"

#include "keys.h"
#include "viewer.h"

namespace {

// The value of a string of digits in a base; nothing when it is empty,
// holds another character or does not fit 64 bits.
std::optional<uint64_t> digits_value(std::string_view digits, unsigned base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : digits) {
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        if (value > (UINT64_MAX - d) / base) {
            return std::nullopt;
        }
        value = value * base + d;
    }
    return value;
}

uint64_t clamp_to_extent(uint64_t offset, uint64_t max_size) {
    return max_size == 0 ? 0 : (offset < max_size ? offset : max_size - 1);
}

} // namespace

std::optional<uint64_t> parse_offset(std::string_view text, uint64_t top_offset,
                                     uint64_t max_size) {
    if (!text.empty() && text.back() == '%') {
        const std::optional<uint64_t> share = digits_value(text.substr(0, text.size() - 1), 10);
        if (!share) {
            return std::nullopt;
        }
        if (*share >= 100) {
            return clamp_to_extent(max_size, max_size);
        }
        // max_size * share / 100, without the product overflowing.
        const uint64_t at = max_size / 100 * *share + max_size % 100 * *share / 100;
        return clamp_to_extent(at, max_size);
    }
    int sign = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '+' ? 1 : -1;
        text.remove_prefix(1);
    }
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::optional<uint64_t> value =
        hex ? digits_value(text.substr(2), 16) : digits_value(text, 10);
    if (!value) {
        return std::nullopt;
    }
    uint64_t at = *value;
    if (sign > 0) {
        at = top_offset > UINT64_MAX - *value ? UINT64_MAX : top_offset + *value;
    } else if (sign < 0) {
        at = *value > top_offset ? 0 : top_offset - *value;
    }
    return clamp_to_extent(at, max_size);
}

uint64_t end_offset(int column_units, uint64_t max_size) {
    // From 0, Page Down steps by bytes_per_row while the new top row keeps
    // at least two bytes: the k-th step is taken while k * step <= max_size - 2.
    if (column_units <= 1 || max_size < 2) {
        return 0;
    }
    const auto step = static_cast<uint64_t>(column_units - 1);
    return (max_size - 2) / step * step;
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

// ---- the keys --------------------------------------------------------------------

namespace {

// How many byte rows the current view shows: five in the mixed view, all
// rows between the names row and the blank row above the bottom bar in the full view.
int rows_shown(const viewer_state &state) {
    return state.view == VIEW_MIXED ? 5 : state.rows - 5;
}

int column_units_of(const viewer_state &state) {
    return row_geometry(state.cols, state.max_size).column_units;
}

} // namespace

after_key open_go_to(viewer_state &state, loop_context &, const queued_key &) {
    state.prompt = {prompt_kind::go_to, ""};
    return after_key::redraw;
}

void go_to_typed(viewer_state &state, const std::string &text) {
    if (text.empty()) {
        return; // nothing typed: as if the prompt had been left
    }
    const std::optional<uint64_t> at = parse_offset(text, state.top_offset, state.max_size);
    if (at) {
        state.top_offset = *at;
    } else {
        state.message = std::string("Not an offset: ") + display_name(text);
    }
}

after_key go_home(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset = 0;
    return after_key::redraw;
}

after_key go_end(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset = end_offset(column_units_of(state), state.max_size);
    return after_key::redraw;
}

after_key screen_forward(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset =
        page_forward(state.top_offset, column_units_of(state), state.max_size, rows_shown(state));
    return after_key::redraw;
}

after_key screen_back(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset = page_back(state.top_offset, column_units_of(state), rows_shown(state));
    return after_key::redraw;
}
