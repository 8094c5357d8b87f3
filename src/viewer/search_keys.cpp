// The keys that search the files as they are now: "n", "p", "i", "/" and "?".
// Each shows its progress after a moment and any key cancels it.
#include "find.h"
#include "keys.h"

#include <cinttypes>
#include <curses.h>

namespace {

// Moves to what a search found; a beep when it found nothing (a cancelled
// search does nothing).
void go_to_result(viewer_state &state, const search_result &r) {
    if (r.outcome == search_outcome::found) {
        state.top_offset = r.offset;
    } else if (r.outcome == search_outcome::none) {
        beep();
    }
}

} // namespace

after_key next_difference(viewer_state &state, loop_context &loop, const queued_key &) {
    const uint64_t top = state.top_offset;
    go_to_result(state, run_search(state, loop, [&](const search_progress &progress) {
                     return next_region(source_of(state), top + 1, SEARCH_CHUNK, progress);
                 }));
    return after_key::redraw;
}

after_key previous_difference(viewer_state &state, loop_context &loop, const queued_key &) {
    const uint64_t top = state.top_offset;
    go_to_result(state, run_search(state, loop, [&](const search_progress &progress) {
                     return previous_region(source_of(state), top, SEARCH_CHUNK, progress);
                 }));
    return after_key::redraw;
}

after_key tell_comparison(viewer_state &state, loop_context &loop, const queued_key &) {
    const search_result r = run_search(state, loop, [&](const search_progress &progress) {
        return first_difference(source_of(state), 0, SEARCH_CHUNK, progress);
    });
    if (r.outcome == search_outcome::cancelled) {
        return after_key::redraw;
    }
    state.message = comparison_text(r.outcome == search_outcome::found, r.offset,
                                    file_size_now(fileno(state.side_a->stream)),
                                    file_size_now(fileno(state.side_b->stream)), state.shift);
    return after_key::redraw;
}

after_key open_find(viewer_state &state, loop_context &, const queued_key &q) {
    state.prompt = {q.key == '/' ? prompt_kind::find_forward : prompt_kind::find_backward, ""};
    return after_key::redraw;
}

void find_typed(viewer_state &state, loop_context &loop, bool forward, const std::string &text) {
    // Enter with nothing typed looks for the last pattern again.
    const bool again = text.empty();
    if (again && state.last_pattern.empty()) {
        return;
    }
    if (!again) {
        const std::optional<std::vector<uint8_t>> pattern = parse_pattern(text, state.mode);
        if (!pattern) {
            state.message = refusal_text("Not a byte string: ", text);
            return;
        }
        if (pattern->size() > PATTERN_LIMIT) {
            state.message = too_long_text();
            return;
        }
        state.last_pattern = *pattern;
        state.last_pattern_text = text;
    }
    // A new pattern may be found at the top offset itself; looking again
    // goes on past it; backward always starts below it.
    const uint64_t top = state.top_offset;
    const uint64_t start = forward && again && top < UINT64_MAX ? top + 1 : top;
    find_result found{search_outcome::none};
    run_search(state, loop, [&](const search_progress &progress) {
        found = find_pattern(source_of(state), start, forward, state.last_pattern, SEARCH_CHUNK,
                             progress);
        return search_result{found.outcome, found.offset};
    });
    if (found.outcome == search_outcome::found) {
        state.top_offset = found.offset;
        state.message =
            found_text(found.sides, found.wrapped, state.side_a->name, state.side_b->name);
    } else if (found.outcome == search_outcome::none) {
        beep();
        state.message = refusal_text("Not found: ", state.last_pattern_text);
    }
}
