// Lining up shifted data: side B moved against side A, by hand or by "a".
#pragma once

#include "file_reads.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How far "a" looks for the data to line up again, either way.
constexpr int64_t ALIGN_RANGE = 64 * 1024;
// How many bytes must agree for the data to count as lined up.
constexpr size_t ALIGN_WINDOW = 64;

// The shift moved by `delta`, without passing the ends of a 64-bit count.
int64_t moved_shift(int64_t shift, int64_t delta);

// What the names row shows after side B's name: nothing for no shift,
// otherwise " +0x200" or " -0x10".
std::string shift_label(int64_t shift);

// Of the candidate shifts, the one nearest to `current` (of two as near, the
// larger); nothing when there is none but `current` itself.
std::optional<int64_t> nearest_shift(int64_t current, const std::vector<int64_t> &candidates);

// The shift, within ALIGN_RANGE of the current one, at which the data lines
// up again after offset d (where the files differ with the current shift):
// ALIGN_WINDOW bytes of side A from d found in side B (B has bytes inserted),
// or ALIGN_WINDOW bytes of side B from what stands beside d found in side A
// (B lacks bytes that A has); fewer where a file ends. Reads only those bytes.
std::optional<int64_t> find_alignment(const pair_source &source, uint64_t d);
