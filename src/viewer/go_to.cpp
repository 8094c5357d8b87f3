// Going anywhere: the rules of "g", Home, End, Space and "b".
#include "go_to.h"

#include "aligned_view.h"
#include "keys.h"
#include "viewer.h"

#include <algorithm>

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

// Exact products of an offset and a share need more than 64 bits.
__extension__ typedef unsigned __int128 wide_uint;

// The offset at a share of max_size written as a decimal number, possibly
// with a fraction ("50", "1.5", "0.25"); nothing when it is not such a number.
std::optional<uint64_t> share_of(std::string_view number, uint64_t max_size) {
    const size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    if (point != std::string_view::npos && fraction.empty()) {
        return std::nullopt; // "5."
    }
    const std::optional<uint64_t> units =
        whole.empty() ? std::optional<uint64_t>(0) : digits_value(whole, 10);
    if (!units || (whole.empty() && fraction.empty()) ||
        fraction.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    if (*units >= 100) {
        return clamp_to_extent(max_size, max_size);
    }
    // share = digits / 10^places; digits further than that change no offset
    // that a person could point at.
    constexpr size_t PLACES_AT_MOST = 16;
    const size_t places = std::min(fraction.size(), PLACES_AT_MOST);
    uint64_t digits = *units;
    uint64_t scale = 1;
    for (size_t i = 0; i < places; ++i) {
        digits = digits * 10 + static_cast<uint64_t>(fraction[i] - '0');
        scale *= 10;
    }
    const wide_uint at = wide_uint{max_size} * digits / (wide_uint{scale} * 100);
    return clamp_to_extent(static_cast<uint64_t>(at), max_size);
}

// The binary multiple a size suffix stands for (k, M, G, T); 0 for none.
uint64_t suffix_multiple(char c) {
    switch (c) {
    case 'k':
        return uint64_t{1} << 10;
    case 'M':
        return uint64_t{1} << 20;
    case 'G':
        return uint64_t{1} << 30;
    case 'T':
        return uint64_t{1} << 40;
    default:
        return 0;
    }
}

} // namespace

std::optional<uint64_t> parse_offset(std::string_view text, uint64_t top_offset,
                                     uint64_t max_size) {
    // Blanks around the text (a pasted line, say) are not part of it.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (text.back() == '%') {
        return share_of(text.substr(0, text.size() - 1), max_size);
    }
    int sign = 0;
    if (text[0] == '+' || text[0] == '-') {
        sign = text[0] == '+' ? 1 : -1;
        text.remove_prefix(1);
    }
    uint64_t multiple = 1;
    if (!text.empty() && suffix_multiple(text.back()) != 0) {
        multiple = suffix_multiple(text.back());
        text.remove_suffix(1);
    }
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::optional<uint64_t> number =
        hex ? digits_value(text.substr(2), 16) : digits_value(text, 10);
    if (!number || *number > UINT64_MAX / multiple) {
        return std::nullopt;
    }
    const uint64_t value = *number * multiple;
    uint64_t at = value;
    if (sign > 0) {
        at = top_offset > UINT64_MAX - value ? UINT64_MAX : top_offset + value;
    } else if (sign < 0) {
        at = value > top_offset ? 0 : top_offset - value;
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

uint64_t last_screen_offset(int column_units, uint64_t max_size, int rows) {
    if (column_units <= 1 || max_size == 0 || rows < 1) {
        return 0;
    }
    const auto step = static_cast<uint64_t>(column_units - 1);
    const uint64_t last_row = (max_size - 1) / step * step;
    const uint64_t above = static_cast<uint64_t>(rows - 1) * step;
    return last_row > above ? last_row - above : 0;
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

// ---- the keys --------------------------------------------------------------------

namespace {

// How many byte rows the current view shows: five in the mixed view, all
// rows between the names row and the blank row above the bottom bar in the full view.
int rows_shown(const viewer_state &state) {
    return state.view == VIEW_MIXED ? 5 : state.rows - 5;
}

int column_units_of(const viewer_state &state) {
    return row_geometry(state).column_units;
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
    if (state.aligned) {
        aligned_go_to(state, text);
        return;
    }
    const std::optional<uint64_t> at = parse_offset(text, state.top_offset, state.max_size);
    if (at) {
        // On the grid the rows keep starting at multiples of their width.
        state.top_offset =
            state.grid ? grid_row_start(*at, row_geometry(state).bytes_per_row) : *at;
    } else {
        state.message = refusal_text("Not an offset: ", text);
    }
}

after_key go_home(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset = 0; // on the grid too: 0 is a multiple of every row width
    return after_key::redraw;
}

after_key go_end(viewer_state &state, loop_context &, const queued_key &) {
    state.top_offset =
        last_screen_offset(column_units_of(state), state.max_size, rows_shown(state));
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
