// "e" in the viewer: the region of differences at the top of the screen as
// two lines of hex, A's bytes and B's, for pasting into a report.
#pragma once

#include "alignment.h"

#include <cstdint>
#include <string>
#include <vector>

// The largest region that is exported.
constexpr uint64_t EXPORT_LIMIT = uint64_t{1} << 20;

// A region's bytes in each file: A's [a, a + a_length), B's [b, b + b_length).
struct region_span {
    bool found = false;    // there is a region at or after the offset
    bool too_long = false; // it spans more than the limit: its ends are not known
    uint64_t a = 0;
    uint64_t a_length = 0;
    uint64_t b = 0;
    uint64_t b_length = 0;
};

// The region that holds position `top`, or else the first one after it,
// through the source's pairing; one longer than `limit` positions is only
// said to be too long.
task_result<region_span> region_at(const pair_source &source, uint64_t top, uint64_t limit,
                                   const task_progress &progress = {});

// Bytes as one line of lower-case hex pairs separated by spaces, ended by a line feed.
std::string hex_line(const std::vector<uint8_t> &bytes);

// Writes a region's bytes of A then of B as two hex lines to the file at
// `path`; 0, or the errno of what failed (EIO for a file that delivered less).
int write_region_hex(const char *path, const pair_source &source, const region_span &r);
