// Long tasks: map builds and searches that read whole files. After a short
// grace period they show their progress on the bottom bar and look at the
// keyboard between chunks.
#include "long_tasks.h"

#include "aligned_view.h"
#include "changed_files.h"
#include "key_table.h"
#include "layout.h"
#include "present.h"
#include "shift.h"
#include "terminal.h"

#include <chrono>
#include <new>

namespace {

using steady = std::chrono::steady_clock;
constexpr auto PROGRESS_GRACE = std::chrono::milliseconds(200);
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(40);

// Dragging a window edge sends a burst of resizes: they are gathered until the
// size has been still for a moment, so the map is drawn once, for the last size.
constexpr int RESIZE_SETTLE_MS = 60;

int percent_of(uint64_t done, uint64_t total) {
    return total == 0
               ? 100
               : static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
}

// Shows what a long task is doing, and how far it has come, on the bottom
// bar; with `blank` the rest of the screen is blanked.
void show_busy(const viewer_state &state, const char *what, int percent, bool blank = false) {
    present_bottom_text(state.rows, state.cols,
                        std::string(what) + " " + std::to_string(percent) + "%", blank);
}

// When a long task should show its progress and look at the keys: not in
// its first moments, and then every so often.
struct progress_pace {
    steady::time_point started = steady::now();
    steady::time_point last_look = started;

    bool due() {
        const steady::time_point now = steady::now();
        if (now - started < PROGRESS_GRACE || now - last_look < PROGRESS_PERIOD) {
            return false;
        }
        last_look = now;
        return true;
    }
};

// Keys typed while a prompt or the help is open are meant for it, never for
// quitting; so are keys behind one still waiting its turn, which may open
// either ("/equal" must not quit on its "q").
bool keys_wait_their_turn(const viewer_state &state, const loop_context &loop) {
    return state.help || state.prompt.kind != prompt_kind::none || !loop.queued.empty();
}

// A resize during long work is not a key: the work goes on, the screen is
// drawn again at the new size with the progress on it, and what depends on
// the size waits for the work to end.
void adopt_new_size(viewer_state &state) {
    const screen_size size = terminal_size();
    state.rows = size.rows;
    state.cols = size.cols;
}

struct build_watch {
    viewer_state &state;
    loop_context &loop;
    progress_pace pace;
    int shown_percent = -1;
    bool quit = false;
    bool restart = false; // the shift changed, or the screen became too small

    bool operator()(uint64_t reached, uint64_t) {
        if (!pace.due()) {
            return true;
        }
        show(reached);
        look_at_keys(reached);
        return !quit && !restart;
    }

    void show(uint64_t reached, bool again = false) {
        const int percent = percent_of(reached, state.max_size);
        if (percent == shown_percent && !again) {
            return;
        }
        // On the first show nothing of the old screen fits the new map; after
        // a resize nothing of it fits the new size.
        const bool blank = shown_percent < 0 || again;
        shown_percent = percent;
        show_busy(state, "Comparing...", percent, blank);
    }

    void look_at_keys(uint64_t reached) {
        for (key_event event; (event = poll_event()).key != NO_KEY;) {
            if (event.key == RESIZE_EVENT) {
                adopt_new_size(state);
                if (!screen_big_enough(state.rows, state.cols)) {
                    restart = true; // which then says that it cannot go on
                    return;
                }
                show(reached, true);
            } else if (keys_wait_their_turn(state, loop)) {
                loop.queued.push_back(event);
            } else if (is_quit_key(event.key)) {
                quit = true;
            } else if (action_of(event.key) == key_action::change_shift) {
                // A shift key during a build starts it again with the new shift.
                apply_shift_key(state, event.key);
                restart = true;
            } else {
                loop.queued.push_back(event);
            }
        }
    }
};

// A search or an alignment that takes a while shows its progress. Keys typed
// meanwhile wait their turn, to be applied after it as if typed after it;
// only Escape or "q" cancel it, when no key waits before them (a resize is
// no key: the work goes on at the new size).
struct search_watch {
    viewer_state &state;
    loop_context &loop;
    const char *what;
    progress_pace pace;
    int shown_percent = -1;
    bool resized = false;
    bool cancelled = false;

    bool operator()(uint64_t done, uint64_t total) {
        if (!pace.due()) {
            return true;
        }
        const int percent = percent_of(done, total);
        if (percent != shown_percent) {
            shown_percent = percent;
            show_busy(state, what, percent);
        }
        for (key_event event; !cancelled && (event = poll_event()).key != NO_KEY;) {
            if (event.key == RESIZE_EVENT) {
                resized = true;
                adopt_new_size(state);
                show_busy(state, what, percent);
            } else if (is_quit_key(event.key) && !keys_wait_their_turn(state, loop)) {
                cancelled = true; // the key is spent
            } else {
                loop.queued.push_back(event);
            }
        }
        return !cancelled;
    }
};

} // namespace

bool is_quit_key(int key) {
    return action_of(key) == key_action::quit;
}

search_result run_search(viewer_state &state, loop_context &loop,
                         const std::function<search_result(const task_progress &)> &search,
                         const char *what) {
    search_watch watch{state, loop, what, {}};
    const search_result r = search(std::ref(watch));
    if (r.outcome == task_outcome::cancelled) {
        state.message = "Cancelled";
    }
    if (watch.resized) {
        // The map follows the new size before any key typed meanwhile.
        loop.queued.push_front(key_event{RESIZE_EVENT});
    }
    return r;
}

build_result build_for_screen(viewer_state &state, loop_context &loop) {
    for (;;) {
        adopt_new_size(state);
        // A file may have grown or shrunk since the last build.
        take_sizes_now(state, loop);
        const int rows = state.rows;
        const int cols = state.cols;
        if (!screen_big_enough(state.rows, state.cols)) {
            return loop.failure = build_result::too_small;
        }
        build_watch watch{state, loop, {}};
        const screen_layout l = layout_for(state);
        task_outcome built = task_outcome::cancelled;
        try {
            built = build_cell_map(state.map, l.map_width, l.map_height, state.max_size,
                                   source_of(state), std::ref(watch), &state.index);
        } catch (const std::bad_alloc &) {
            return loop.failure = build_result::no_memory;
        }
        if (built == task_outcome::finished) {
            state.moved_states = moved_states_of(state);
            const screen_size now = terminal_size();
            if (now.rows == rows && now.cols == cols) {
                return build_result::done;
            }
            // Resized while it was built: the map again for the last size,
            // which the index of the pass just made tells at once.
            continue;
        }
        if (watch.quit) {
            return build_result::quit;
        }
    }
}

bool index_ready(viewer_state &state, loop_context &loop) {
    if (state.index && index_current(*state.index, source_of(state), state.max_size)) {
        return true;
    }
    // A file changed since the last whole pass, or was found to end earlier
    // (or no pass finished): the map and the index are made again together.
    return build_for_screen(state, loop) == build_result::done && state.index.has_value();
}

bool gather_resize_burst(const viewer_state &state, loop_context &loop) {
    bool quit = false;
    for (key_event event; (event = wait_event(RESIZE_SETTLE_MS)).key != NO_KEY;) {
        if (is_quit_key(event.key) && !keys_wait_their_turn(state, loop)) {
            quit = true;
        } else if (event.key != RESIZE_EVENT) {
            loop.queued.push_back(event);
        }
    }
    return quit;
}
