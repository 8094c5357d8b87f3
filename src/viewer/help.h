// The help screen: the key table's texts (key_table.h, which --help shares),
// the colours and the sizes compared.
#pragma once

#include "screen_frame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct viewer_state;

// The lines of the help screen for the sizes of both files, the size of one
// map cell (cell_size, long_cells as the map holds them), the shift, and the
// number of regions once a whole pass has counted them, and the kind of each
// file as its parts were read ("tar, 8 members"; nothing when empty); in
// monochrome the looks are said as attributes and characters.
std::vector<std::string> help_lines(uint64_t size_a, uint64_t size_b, uint64_t cell_size,
                                    uint64_t long_cells, int64_t shift,
                                    std::optional<uint64_t> regions = std::nullopt,
                                    std::string_view kind_a = {}, std::string_view kind_b = {},
                                    bool monochrome = false);

// The help's line or two on what structure each file has: "A, B: tar,
// 8 members" when the same, "A: ...; B: ..." when that fits 76 columns,
// else a line for each.
std::vector<std::string> kind_lines(std::string_view kind_a, std::string_view kind_b);

// Draws the help screen over the body of the current view (the layout's help
// panel), cut at the edges of small screens.
void draw_help(screen_frame &frame, const viewer_state &state);
