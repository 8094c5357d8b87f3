// The keys of the aligned view: "a", and the searching keys and "g" while
// it is shown.
#pragma once

#include "long_tasks.h"

#include <string>

// "a": aligns the whole pair (or reuses the alignment while the files are
// unchanged) and shows the aligned view; in the aligned view, leaves it.
after_key toggle_alignment(viewer_state &state, loop_context &loop);

// The searching keys in the aligned view.
after_key aligned_next(viewer_state &state, loop_context &loop);
after_key aligned_previous(viewer_state &state, loop_context &loop);
after_key aligned_tell(viewer_state &state);
// Finds the last pattern in either file's own bytes; `again` goes on past the top.
void aligned_find(viewer_state &state, loop_context &loop, bool forward, bool again);
// "g" in the aligned view: the text names an offset of A.
void aligned_go_to(viewer_state &state, const std::string &text);
