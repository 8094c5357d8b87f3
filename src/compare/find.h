// Finding bytes or text in either file.
#pragma once

#include "diff_search.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bytes a find text stands for: the text's own bytes, or with `hex`
// pairs of hex digits (either case), spaces ignored. Nothing when
// the text is empty, an odd number of digits or another character. Its
// length is not looked at: a pattern longer than PATTERN_LIMIT is refused by
// whoever asks for it.
std::optional<std::vector<uint8_t>> parse_pattern(std::string_view text, bool hex);

// Which files hold a match: side A's bytes, side B's (through the shift), or both.
constexpr int MATCH_IN_A = 1;
constexpr int MATCH_IN_B = 2;
constexpr int MATCH_IN_BOTH = MATCH_IN_A | MATCH_IN_B;

// How a find ended and, when it finished, whether and where it found a match.
struct find_result {
    task_outcome outcome = task_outcome::finished;
    bool found = false;
    uint64_t offset = 0;  // where the match starts (when found)
    int sides = 0;        // MATCH_IN_A, MATCH_IN_B or MATCH_IN_BOTH (when found)
    bool wrapped = false; // found only after going round from the other end
};

// The nearest offset from `start` at which side A's bytes or side B's bytes
// (through the shift) equal the pattern, going round the extent: forward,
// from `start` itself to the end, then from 0 up to `start`; backward, from
// `start` - 1 down to 0, then from the end down to `start`. Both files are
// read as they are now, in chunks of `chunk` bytes that overlap by the
// pattern's length - 1. Along spelt-out stretches each file is searched in
// its own bytes and `start` and the match are positions: a position past the
// end stands for the last.
find_result find_pattern(const pair_source &source, uint64_t start, bool forward,
                         const std::vector<uint8_t> &pattern, size_t chunk = SEARCH_CHUNK,
                         const task_progress &progress = {});

// What the bottom bar says of a match found: "Found in a.bin", "Found in
// b.bin" or "Found in both" (base names as the screen shows them), after
// "Search wrapped; " when it was found after going round ("Search wrapped;
// found in both").
std::string found_text(int sides, bool wrapped, std::string_view name_a, std::string_view name_b);
