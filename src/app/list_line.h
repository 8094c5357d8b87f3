// The listing's line format.
#pragma once

#include "diff_search.h"

#include <string>

// One region as the listing prints it: its first offset as 0x and lower-case
// hex, a space, its length in bytes in decimal, a line feed ("0x1234 9\n").
std::string list_line(const region &r);
