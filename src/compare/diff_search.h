// Regions of differences: where the two files differ, grouped the way a
// person reads a changed block. A position differs where exactly one side
// has a byte (a byte against a gap), or both have different bytes.
// Differing positions separated by fewer than REGION_GAP equal positions
// belong to one region, whether bytes or gaps differ; where neither side
// has a byte, a region ends.
// "n", "p", "i" and the listing all step through the same regions.
#pragma once

#include "file_reads.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

constexpr uint64_t REGION_GAP = 16;

// Read size per side when searching.
constexpr size_t SEARCH_CHUNK = size_t{1} << 20;

// One region: its first and its last differing offset.
struct region {
    uint64_t start;
    uint64_t last;
};

// Told of each region as it starts (ended false) and as it ends (ended
// true); returning false stops the scan.
using region_sink = std::function<bool(const region &r, bool ended)>;

// Scans positions [from, to) in order, in windows of the reader's capacity,
// and tells `sink` of every region in them; `progress` hears of the
// positions scanned, of to - from. What lies before `from` is not looked at:
// a scan that must know whether a region starting at some p continues an
// earlier one starts at least REGION_GAP positions before p. A region still
// open at `to` ends there. Finished also when the sink stopped it.
task_outcome scan_regions(pair_reader &reader, uint64_t from, uint64_t to, const region_sink &sink,
                          const task_progress &progress = {});

// Where a stream has ended: not yet.
constexpr uint64_t STREAM_GOING = UINT64_MAX;

// Two inputs that can be read only once (pipes, character devices), read
// front to back side by side; where each ended, once it has, and why.
struct stream_pair {
    int fd_a = -1;
    int fd_b = -1;
    uint64_t end_a = STREAM_GOING; // side A's length, once it has ended
    uint64_t end_b = STREAM_GOING;
    int error_a = 0; // errno of the read error that ended side A, or 0 at its end
    int error_b = 0;
    uint64_t size_a = STREAM_GOING; // side A's size when it is a file that knows it
    uint64_t size_b = STREAM_GOING;
};

// Reads both streams from where they stand to the end of both, at most
// `chunk` bytes of each at a time, and tells `sink` of every region as
// scan_regions does, as soon as the bytes read decide it. A side that fails
// to deliver ends where it failed. Memory stays the same however long the
// streams are. `progress` hears of the positions read, of a total not known (0).
task_outcome scan_stream_regions(stream_pair &pair, size_t chunk, const region_sink &sink,
                                 const task_progress &progress = {});

// What a search gives: how it ended and, when it finished, whether it found
// what it looked for and where.
struct search_result {
    task_outcome outcome = task_outcome::finished;
    bool found = false;
    uint64_t offset = 0; // the offset found (meaningful only when found)
};

// A search that finished and found `offset`; one that finished with nothing;
// one that was cancelled.
inline search_result found_at(uint64_t offset) {
    return {task_outcome::finished, true, offset};
}
inline search_result nothing_found() {
    return {task_outcome::finished, false, 0};
}
inline search_result search_cancelled() {
    return {task_outcome::cancelled, false, 0};
}

// Scans [from, hi) and tells `seen` of each region start it meets; `progress`
// as the scan's own.
using start_scan = std::function<task_outcome(uint64_t from, uint64_t hi,
                                              const std::function<void(uint64_t)> &seen,
                                              const task_progress &progress)>;

// The last region start below `end` that `scan` finds, looked for window by
// window from the top down: each window of `chunk` positions is scanned
// forward from REGION_GAP positions before it, so that every region start
// in it is seen as it is; the last start in the highest window that has one
// wins. `progress` hears of the positions left behind, of `end`.
search_result last_start_below(uint64_t end, uint64_t chunk, const start_scan &scan,
                               const task_progress &progress);

// The smallest region start at or after `first`, reading both files as they
// are now, in chunks of `chunk` bytes.
search_result next_region(const pair_source &source, uint64_t first, size_t chunk = SEARCH_CHUNK,
                          const task_progress &progress = {});

// The largest region start below `limit`.
search_result previous_region(const pair_source &source, uint64_t limit,
                              size_t chunk = SEARCH_CHUNK, const task_progress &progress = {});

// The first offset at or after `from` that differs (or where only one side
// has a byte): where "a" lines the files up again from.
search_result first_difference(const pair_source &source, uint64_t from,
                               size_t chunk = SEARCH_CHUNK, const task_progress &progress = {});
