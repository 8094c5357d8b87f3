// Showing a composed frame on the terminal: the only place where the viewer's
// screen goes to curses.
#pragma once

#include "screen_frame.h"

#include <string>

// Chooses how looks show before the first frame: in colour, or (monochrome)
// by attributes alone.
void present_in_monochrome(bool monochrome);

// Shows a frame: the rows that differ from the frame shown before (all of
// them after a change of size, or when anything else drew on the screen),
// the terminal's cursor where the frame puts it, shown or hidden, and the
// terminal brought up to date. The frame is kept as the one shown, and
// `frame` is given back the one shown before, to compose the next one in
// without allocating its cells again.
void present(screen_frame &frame);

// A long task's progress: the screen as last shown, or a blank one when
// `blank` (nothing of the old screen fits a new map), made rows x cols, with
// `text` on the bottom bar.
void present_bottom_text(int rows, int cols, const std::string &text, bool blank);
