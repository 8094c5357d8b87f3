// Finding bytes or text in either file.
#pragma once

#include "diff_search.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The bytes a find text stands for: in ASCII mode the text's own bytes; in
// hex mode pairs of hex digits (either case), spaces ignored. Nothing when
// the text is empty, an odd number of digits or another character, or more
// than PATTERN_LIMIT bytes.
std::optional<std::vector<uint8_t>> parse_pattern(std::string_view text, int mode);

// The nearest offset after `top_offset` (forward) or before it (backward)
// at which side A's bytes or side B's bytes (through the shift) equal the
// pattern, reading both files as they are now in chunks of `chunk` bytes
// that overlap by the pattern's length - 1.
search_result find_pattern(const pair_source &source, uint64_t top_offset, bool forward,
                           const std::vector<uint8_t> &pattern, size_t chunk = SEARCH_CHUNK,
                           const search_progress &progress = {});
