// The keys that search: "n", "p" and "i" answer from the index of the last
// whole pass (made again first when a file has changed); "/" and "?" read the
// files as they are now, show their progress after a moment, and any key
// cancels them.
#include "search_keys.h"

#include "aligned_keys.h"
#include "aligned_view.h"
#include "find.h"
#include "terminal.h"

#include <cinttypes>

namespace {

// "n" and "p": to the region found through the index, saying which of how
// many it is; with none that way, a beep and how many there are in all.
after_key go_to_region(viewer_state &state, loop_context &loop, bool forward) {
    if (!index_ready(state, loop)) {
        return after_key::quit;
    }
    const diff_index &index = *state.index;
    const uint64_t total = index.counts.regions;
    const numbered_region r = forward ? next_indexed(index, source_of(state), state.top_offset + 1)
                                      : previous_indexed(index, source_of(state), state.top_offset);
    if (r.found) {
        state.top_offset = r.where.start;
        const pairing &b = index.b_pairing;
        state.message =
            b.spelt_out() ? aligned_region_text(*b.stretches, r, total) : region_text(r, total);
        return after_key::redraw;
    }
    ring_bell();
    if (total == 0) {
        state.message = "No differences";
    } else {
        state.message = std::string(forward ? "No next region" : "No previous region") + " (" +
                        std::to_string(total) + " in all)";
    }
    return after_key::redraw;
}

} // namespace

after_key next_difference(viewer_state &state, loop_context &loop) {
    return go_to_region(state, loop, true);
}

after_key previous_difference(viewer_state &state, loop_context &loop) {
    return go_to_region(state, loop, false);
}

after_key tell_comparison(viewer_state &state, loop_context &loop) {
    if (!index_ready(state, loop)) {
        return after_key::quit;
    }
    const diff_index &index = *state.index;
    const uint64_t size_a = file_size_now(fileno(state.side_a->stream));
    const uint64_t size_b = file_size_now(fileno(state.side_b->stream));
    const pairing &b = index.b_pairing;
    state.message =
        b.spelt_out()
            ? alignment_text(state.alignment->pieces,
                             counts_of(*b.stretches, state.alignment->pieces, index.counts), size_a,
                             size_b)
            : verdict_text(index.counts, b.shift, size_a, size_b);
    return after_key::redraw;
}

after_key open_find(viewer_state &state, int key) {
    state.prompt = {key == '/' ? prompt_kind::find_forward : prompt_kind::find_backward, ""};
    return after_key::redraw;
}

void find_typed(viewer_state &state, loop_context &loop, bool forward, const std::string &text) {
    // Enter with nothing typed looks for the last pattern again.
    const bool again = text.empty();
    if (again && state.last_pattern.empty()) {
        return;
    }
    if (!again) {
        const std::optional<std::vector<uint8_t>> pattern =
            parse_pattern(text, state.mode != MODE_ASCII);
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
    if (state.aligned) {
        aligned_find(state, loop, forward, again);
        return;
    }
    // A new pattern may be found at the top offset itself; looking again
    // goes on past it; backward always starts below it.
    const uint64_t top = state.top_offset;
    const uint64_t start = forward && again && top < UINT64_MAX ? top + 1 : top;
    find_result found;
    run_search(state, loop, [&](const task_progress &progress) {
        found = find_pattern(source_of(state), start, forward, state.last_pattern, SEARCH_CHUNK,
                             progress);
        return search_result{found.outcome, found.found, found.offset};
    });
    if (found.found) {
        state.top_offset = found.offset;
        state.message =
            found_text(found.sides, found.wrapped, state.side_a->name, state.side_b->name);
    } else if (found.outcome == task_outcome::finished) {
        ring_bell();
        state.message = refusal_text("Not found: ", state.last_pattern_text);
    }
}
