// The listing as one JSON document for programs: an opening with both files
// and, for an alignment, its counts; one object per region; a closing with a
// summary (and the error that cut the listing short, if one did). Each part is
// text of its own so that regions go out as they end.
#pragma once

#include "named_blocks.h"

#include <cstdint>
#include <string>
#include <string_view>

// A JSON string holding a file name: valid UTF-8 as it is, quotes,
// backslashes and control characters escaped, and each byte that is not
// part of valid UTF-8 as the six characters \xNN (as the screen shows it),
// so that any name makes a valid document.
std::string json_string(std::string_view bytes);

// One file in the opening: its name as given and its size, when known.
struct json_file {
    std::string_view name;
    bool size_known;
    uint64_t size;
};

// What an alignment says in the opening, as "i" counts it: the pieces it
// lined up, the bytes it found inserted into B and removed from A, and the
// bytes of B named moved or copied (neither inserted nor removed).
struct json_alignment {
    uint64_t pieces;
    uint64_t inserted;
    uint64_t removed;
    uint64_t moved;
};

// The document up to the opening of the regions' array; `alignment` null for
// the listing at the same offsets.
std::string json_opening(const json_file &a, const json_file &b, const json_alignment *alignment);

// One region as a member of the array ("first" for the first one), with its
// kind: "changed" when both sides have bytes, "inserted" when only B has,
// "removed" when only A has; a named part of an alignment's region has its
// kind's name and the other side's offset of its bytes: "source" in A for
// "moved-from" and "copy-of", "target" in B for "moved-to".
std::string json_region(bool first, uint64_t a_offset, uint64_t a_length, uint64_t b_offset,
                        uint64_t b_length, named_kind kind = named_kind::plain, uint64_t other = 0);

// The end of the document: the array closed, an "error" member naming the
// file and the error when one cut the listing short (error 0: none), and the
// summary of the regions written and the bytes they span (the longer side's).
std::string json_closing(bool any_region, std::string_view error_name, int error, uint64_t regions,
                         uint64_t differing);
