// Hex digits, read and written in this one place: find's hex patterns, the
// offsets and shifts typed by the user, and the bytes and labels shown.
#pragma once

// The value of a hex digit (either case); -1 for any other character.
constexpr int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The lower-case hex digit of a value's low four bits.
constexpr char hex_digit(unsigned value) {
    return "0123456789abcdef"[value & 0xf];
}
