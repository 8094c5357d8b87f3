// The key of moved and copied blocks: "o" goes to a block's other end.
#pragma once

#include "long_tasks.h"

// "o": from the first moved or copied byte of the top row to the byte it
// equals at the block's other end (B's moved bytes to A's place and back, a
// copy to its source), put at the top; with none there, a beep and
// NO_MOVED_BLOCK. The view of fixed offsets has no blocks.
after_key go_to_other_end(viewer_state &state);
