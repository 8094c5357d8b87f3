// "a": the alignment of the whole pair shown, or left.
#pragma once

#include "long_tasks.h"

#include <string>

// "a": aligns the whole pair (or reuses the alignment while the files are
// unchanged) and shows the aligned view; in the aligned view, leaves it.
after_key toggle_alignment(viewer_state &state, loop_context &loop);
