// "e": the region at the top of the screen written as two hex lines, A's
// bytes and B's, to a file named in a prompt.
#pragma once

#include "long_tasks.h"

#include <string>

after_key open_export(viewer_state &state);
// Enter in the export prompt: finds the region and writes it, and says how that went.
void export_typed(viewer_state &state, loop_context &loop, const std::string &text);
