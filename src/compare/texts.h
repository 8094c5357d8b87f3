// The small rules every text written by bivisor follows: how a count and an
// offset are written, and which of a text's forms a width holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A count with its noun: "1 region", "0 regions", "2 bytes differ" (the
// noun for one, then for any other number).
std::string count_text(uint64_t n, std::string_view one, std::string_view other);

// An offset in a message, in the form --list writes and the go-to prompt
// reads: unpadded lower-case hex ("0x40c", "0x0").
std::string hex_offset(uint64_t offset);

// The first of a text's forms (longest first, each saying the same numbers
// in fewer words) that takes at most `columns` display columns; the last
// form cut at `columns` when none does. Empty for no forms.
std::string fitting_form(const std::vector<std::string> &forms, int columns);
