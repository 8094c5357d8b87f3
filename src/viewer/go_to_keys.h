// The keys that go anywhere: "g" opens the go-to prompt; Home, End, Space, "b".
#pragma once

#include "long_tasks.h"

#include <string>

after_key open_go_to(viewer_state &state);
after_key go_home(viewer_state &state);
after_key go_end(viewer_state &state);
after_key screen_forward(viewer_state &state);
after_key screen_back(viewer_state &state);

// Enter in the go-to prompt: goes to the offset typed, or says it is not one.
void go_to_typed(viewer_state &state, const std::string &text);
