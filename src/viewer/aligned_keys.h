// The keys of the aligned view: "a", and find and "g" while it is shown.
#pragma once

#include "long_tasks.h"

#include <string>

// "a": aligns the whole pair (or reuses the alignment while the files are
// unchanged) and shows the aligned view; in the aligned view, leaves it.
after_key toggle_alignment(viewer_state &state, loop_context &loop);

// Finds the last pattern in either file's own bytes; `again` goes on past the top.
void aligned_find(viewer_state &state, loop_context &loop, bool forward, bool again);
// "g" in the aligned view: the text names an offset of A.
void aligned_go_to(viewer_state &state, const std::string &text);
