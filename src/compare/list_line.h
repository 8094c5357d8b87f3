// The listing's line format, and which regions it can vouch for.
#pragma once

#include "diff_search.h"

#include <string>

// One region as the listing prints it: its first offset as 0x and lower-case
// hex, a space, its length in bytes in decimal, a line feed ("0x1234 9\n").
std::string list_line(const region &r);

// Whether the bytes before `failed` (where a side first failed to deliver;
// UINT64_MAX when none has) decide that a region told as ended ends where it
// does: REGION_GAP equal offsets follow its last one before `failed`.
bool surely_ended(const region &r, uint64_t failed);

struct aligned_region;

// One region of an alignment as the listing prints it: A's first offset and
// length, then B's ("0x1234 9 0x1300 12\n").
std::string aligned_list_line(const aligned_region &r);
