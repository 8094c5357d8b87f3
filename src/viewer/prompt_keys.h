// A key while the prompt on the bottom bar is open.
#pragma once

#include "long_tasks.h"

// Edits the prompt's text, or closes the prompt and acts on its text: an
// offset to go to, a pattern to find, a shift to set.
after_key prompt_key(viewer_state &state, loop_context &loop, const key_event &event);
