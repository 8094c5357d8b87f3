// The help screen: the key table's texts (key_table.h, which --help shares),
// the colours and the sizes compared.
#pragma once

#include "screen_frame.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct viewer_state;

// The lines of the help screen for the sizes of both files, the size of one
// map cell (cell_size, long_cells as the map holds them), the shift, and the
// number of regions once a whole pass has counted them.
std::vector<std::string> help_lines(uint64_t size_a, uint64_t size_b, uint64_t cell_size,
                                    uint64_t long_cells, int64_t shift,
                                    std::optional<uint64_t> regions = std::nullopt);

// Draws the help screen over the body of the current view (the layout's help
// panel), cut at the edges of small screens.
void draw_help(screen_frame &frame, const viewer_state &state);
