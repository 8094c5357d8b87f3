// Files that change while the viewer has them open: sizes taken afresh for
// every fixed-view map build, and names that come to name another file (a
// file replaced by a rename), which are opened again.
#pragma once

#include "long_tasks.h"
#include "viewer.h"

#include <string>
#include <vector>

// Takes both files' sizes as they are now, and the fixed view's extent with
// them (the top offset kept within it).
void take_sizes_now(viewer_state &state, loop_context &loop);

// Whether a side's name names another file now than the one it reads (a
// name that names nothing now is a file removed, not replaced).
bool name_replaced(const file_side &side);

// The shown names of the sides whose names name another file now (a name
// given for both sides once).
std::vector<std::string> replaced_names(const loop_context &loop);

// What the bottom bar tells when names name other files now.
std::string replaced_text(const std::vector<std::string> &names);

// Opens again each side whose name names another file now, in place of the
// one it read; forgets the index, what reads found and the alignment, and
// leaves the aligned view: everything is made again from the new files. A
// side whose new file cannot be read in place keeps the old one, which the
// bottom bar then says, and its name is no longer watched.
void open_replaced(viewer_state &state, loop_context &loop);
