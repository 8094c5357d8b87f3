// The keys that search: "n", "p", "i", "/" and "?", and Enter in a find prompt.
#pragma once

#include "long_tasks.h"

#include <string>

after_key next_difference(viewer_state &state, loop_context &loop);
after_key previous_difference(viewer_state &state, loop_context &loop);
after_key tell_comparison(viewer_state &state, loop_context &loop);
// "/" opens the prompt of a forward find, "?" that of a backward one.
after_key open_find(viewer_state &state, int key);

// Enter in a find prompt: finds the pattern typed (or the last one when
// nothing was typed), or says why not.
void find_typed(viewer_state &state, loop_context &loop, bool forward, const std::string &text);
