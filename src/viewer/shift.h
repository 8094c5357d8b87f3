// The rules of the shift on the viewer's state: what a shift key makes of
// the shift, and the extent compared for a shift.
#pragma once

#include "viewer.h"

// The shift that a shift key ("]", "[", "}", "{", "=") makes: by a byte, by
// a row, or none; the view leaves the alignment first.
void apply_shift_key(viewer_state &state, int key);

// The extent for the current shift; an offset it leaves behind comes back
// within the scroll rules' reach.
void set_extent_for_shift(viewer_state &state);
