// The shift keys: "]", "[", "}", "{" and "=" change the shift; "s" opens the
// prompt for a shift.
#pragma once

#include "long_tasks.h"

#include <string>

// A shift key: the map is built again when the shift changed.
after_key change_shift(viewer_state &state, int key);
after_key open_shift(viewer_state &state);
// Enter in the shift prompt: sets the shift typed, or says it is not one.
after_key shift_typed(viewer_state &state, const std::string &text);
