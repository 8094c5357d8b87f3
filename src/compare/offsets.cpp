// Offsets and shifts typed by the user, and how a shift is shown.
#include "offsets.h"

#include "hex_digits.h"

#include <cinttypes>
#include <cstdio>

namespace {

// The value of a string of digits in a base; nothing when it is empty,
// holds another character or does not fit 64 bits.
std::optional<uint64_t> digits_value(std::string_view digits, unsigned base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : digits) {
        const int digit = hex_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return std::nullopt;
        }
        const auto d = static_cast<unsigned>(digit);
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
std::optional<go_to_target> parse_go_to(std::string_view text, uint64_t top_offset,
                                        uint64_t max_size) {
    const std::optional<uint64_t> at = parse_offset(text, top_offset, max_size);
    if (!at) {
        return std::nullopt;
    }
    go_to_target target{*at, 0, false};
    const size_t first = text.find_first_not_of(' ');
    if (text[first] == '+' || text[first] == '-') {
        target.direction = text[first] == '+' ? 1 : -1;
    }
    // Read again in a file without end: an offset that the extent cut
    // short was past its end (a share never is: 100% is the last byte).
    const bool share = text[text.find_last_not_of(' ')] == '%';
    target.past_end = !share && parse_offset(text, top_offset, UINT64_MAX) != at;
    return target;
}

int64_t moved_shift(int64_t shift, int64_t delta) {
    if (delta > 0 && shift > INT64_MAX - delta) {
        return INT64_MAX;
    }
    if (delta < 0 && shift < INT64_MIN - delta) {
        return INT64_MIN;
    }
    return shift + delta;
}

std::optional<int64_t> parse_shift(std::string_view text) {
    if (text.find('%') != std::string_view::npos) {
        return std::nullopt;
    }
    const size_t first = text.find_first_not_of(' ');
    const bool negative = first != std::string_view::npos && text[first] == '-';
    if (first != std::string_view::npos && (text[first] == '+' || negative)) {
        text.remove_prefix(first + 1);
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
            return std::nullopt;
        }
    }
    // The size is read by the go-to rule, as an offset from 0 in a file
    // without end, so that both accept the same numbers.
    const std::optional<uint64_t> size = parse_offset(text, 0, UINT64_MAX);
    const uint64_t largest = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
    if (!size || *size > largest) {
        return std::nullopt;
    }
    return negative ? static_cast<int64_t>(0 - *size) : static_cast<int64_t>(*size);
}

std::string shift_label(int64_t shift) {
    if (shift == 0) {
        return "";
    }
    const uint64_t magnitude =
        shift < 0 ? 0 - static_cast<uint64_t>(shift) : static_cast<uint64_t>(shift);
    char text[32];
    snprintf(text, sizeof text, " %c0x%" PRIx64, shift < 0 ? '-' : '+', magnitude);
    return text;
}
