// What the key loop carries between keys and what a key asks of it
// afterwards, and the long tasks that keys start: map builds and searches
// that read whole files, show their progress after a moment and look at the
// keyboard between chunks.
#pragma once

#include "key_event.h"
#include "viewer.h"

#include <deque>
#include <functional>

// How a map build ended: the map is built, the user quit, or the viewer
// cannot go on (the terminal is too small, or memory ran out).
enum class build_result { done, quit, too_small, no_memory };

// What the loop carries besides the viewer state.
struct loop_context {
    // Keys read ahead of their turn (while the map was being built or a
    // prompt took a paste), to apply before reading new ones.
    std::deque<key_event> queued;
    // Why the viewer must end, once a build could not go on: the loop ends
    // curses and tells the user.
    build_result failure = build_result::done;
    // Both sides, which a file replaced under its name changes, and the
    // sizes every fixed-view build takes afresh.
    file_side *sides[2] = {nullptr, nullptr};
    // The user has been told that a name names another file now; the next
    // key opens it and compares it.
    bool replaced_told = false;
};

// What the loop does after a key: redraw, quit, or build the map again
// (the shift changed) and then redraw.
enum class after_key { redraw, quit, rebuild };

// Runs a search (or an alignment) that reads the files; after a moment it
// shows `what` and how far it has come on the bottom bar. Keys typed
// meanwhile are queued, to be applied after it in order; only Escape or "q"
// (with no key waiting before them) cancel it, which the bottom bar then
// says. A resize redraws the screen at the new size and the work goes on;
// the map follows the last size once it ends.
search_result run_search(viewer_state &state, loop_context &loop,
                         const std::function<search_result(const task_progress &)> &search,
                         const char *what = "Searching...");

// Builds the map for the terminal's current size and the current shift,
// again while shift keys interrupt it; a resize does not: the build goes
// on, and its index then gives the map for the last size; after a moment it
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

// Whether a key leaves the viewer: Escape or "q".
bool is_quit_key(int key);
