// What the key loop shares with the concerns whose keys it dispatches: a key
// as the loop hands it over, what a key asks of the loop afterwards, and
// long searches that show their progress and can be cancelled.
#pragma once

#include "viewer.h"

#include <curses.h>
#include <deque>
#include <functional>
#include <string>

// A key, possibly read ahead of its turn (while the map was being built),
// with its mouse event fetched at once, since curses keeps only a few of them.
struct queued_key {
    int key;
    bool fetched = false;  // the mouse event was fetched when the key was queued
    bool mouse_ok = false; // and fetching it succeeded
    int x = 0;
    int y = 0;
    unsigned long bstate = 0;
};

// How a map build ended: the map is built, the user quit, or the viewer
// cannot go on (the terminal is too small, or memory ran out).
enum class build_result { done, quit, too_small, no_memory };

// What the loop carries besides the viewer state.
struct loop_context {
    WINDOW *key_window;
    std::deque<queued_key> queued; // keys to apply before reading new ones
    // Why the viewer must end, once a build could not go on: the loop ends
    // curses and tells the user.
    build_result failure = build_result::done;
};

// What the loop does after a key: redraw, quit, or build the map again
// (the shift changed) and then redraw.
enum class after_key { redraw, quit, rebuild };

using key_handler = after_key (*)(viewer_state &state, loop_context &loop, const queued_key &q);

// Runs a search that reads the files; after a moment it shows `what` and how
// far it has come on the bottom bar, and any key cancels it (a resize is
// kept for the loop, so that the screen follows), which the bottom bar then says.
search_result run_search(viewer_state &state, loop_context &loop,
                         const std::function<search_result(const search_progress &)> &search,
                         const char *what = "Searching...");

// ---- the keys of each concern (their rules live with the concern) ------------

// Going anywhere (go_to.cpp): "g" opens the go-to prompt; Home, End, Space, "b".
after_key open_go_to(viewer_state &state, loop_context &loop, const queued_key &q);
after_key go_home(viewer_state &state, loop_context &loop, const queued_key &q);
after_key go_end(viewer_state &state, loop_context &loop, const queued_key &q);
after_key screen_forward(viewer_state &state, loop_context &loop, const queued_key &q);
after_key screen_back(viewer_state &state, loop_context &loop, const queued_key &q);
// Enter in the go-to prompt: goes to the offset typed, or says it is not one.
void go_to_typed(viewer_state &state, const std::string &text);

// Searches (search_keys.cpp): "n", "p", "i", "/" and "?".
after_key next_difference(viewer_state &state, loop_context &loop, const queued_key &q);
after_key previous_difference(viewer_state &state, loop_context &loop, const queued_key &q);
after_key tell_comparison(viewer_state &state, loop_context &loop, const queued_key &q);
after_key open_find(viewer_state &state, loop_context &loop, const queued_key &q);
// Enter in a find prompt: finds the pattern typed (or the last one when
// nothing was typed), or says why not.
void find_typed(viewer_state &state, loop_context &loop, bool forward, const std::string &text);

// The shift (shift.cpp): "]", "[", "}", "{", "=" and "a".
after_key change_shift(viewer_state &state, loop_context &loop, const queued_key &q);
// "s" opens the prompt for a shift; Enter in it sets the shift typed, or
// says it is not one.
after_key open_shift(viewer_state &state, loop_context &loop, const queued_key &q);
after_key shift_typed(viewer_state &state, const std::string &text);
// Whether a key changes the shift, and the shift it makes.
bool is_shift_key(int key);
void apply_shift_key(viewer_state &state, int key);
// The extent for the current shift; an offset it leaves behind comes back
// within the scroll rules' reach.
void set_extent_for_shift(viewer_state &state);

// The help screen (help.cpp): "h" and F1.
after_key open_help(viewer_state &state, loop_context &loop, const queued_key &q);

// A key while the prompt is open (prompt.cpp): edits it, or closes it and
// acts on its text.
after_key prompt_key(viewer_state &state, loop_context &loop, const queued_key &q);

// ---- the map build and resizes (long_tasks.cpp) ----------------------------------

// Builds the map for the terminal's current size and the current shift,
// again and again while resizes or shift keys interrupt it; after a moment it
// shows its progress, and "q" or Escape leave at once (unless a prompt or
// the help is open, or keys typed before still wait their turn: then every
// key waits for its turn). A terminal that is too small, or memory that runs
// out, ends the build with the reason, also kept in loop.failure.
build_result build_for_screen(viewer_state &state, loop_context &loop);

// Makes sure the index describes the files as they are now: when either has
// changed since the last whole pass, the map and the index are built again,
// with the build's progress and quit keys. False when the user quit.
bool index_ready(viewer_state &state, loop_context &loop);

// Gathers a burst of resizes (a window edge dragged) until the size has been
// still for a moment; true when a quit key came with them.
bool gather_resize_burst(const viewer_state &state, loop_context &loop);

// Reads the key's mouse event at once when it is one, so that it can wait its turn.
queued_key make_queued(int key);

// Whether a key leaves the viewer: Escape or "q".
bool is_quit_key(int key);
