// The listing's line format, and which regions it can vouch for.
#include "list_line.h"

#include "alignment.h"

#include <cstdio>

std::string list_line(const region &r) {
    char line[64];
    snprintf(line, sizeof line, "0x%llx %llu\n", static_cast<unsigned long long>(r.start),
             static_cast<unsigned long long>(r.last - r.start + 1));
    return line;
}

bool surely_ended(const region &r, uint64_t failed) {
    // The bytes past a failure might differ, and a side that ended before
    // it leaves the other's bytes there differing: only REGION_GAP equal
    // positions before the failing offset end a region for sure.
    return r.last < failed && failed - r.last > REGION_GAP;
}

std::string aligned_list_line(const aligned_region &r) {
    char line[96];
    snprintf(line, sizeof line, "0x%llx %llu 0x%llx %llu\n", static_cast<unsigned long long>(r.a),
             static_cast<unsigned long long>(r.a_length), static_cast<unsigned long long>(r.b),
             static_cast<unsigned long long>(r.b_length));
    return line;
}
