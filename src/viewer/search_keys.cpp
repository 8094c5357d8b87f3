// The keys that search: "n", "p" and "i" answer from the index of the last
// whole pass (made again first when a file has changed); "/" and "?" read the
// files as they are now, show their progress after a moment, and any key
// cancels them.
#include "search_keys.h"

#include "aligned_view.h"
#include "find.h"
#include "moved_view.h"
#include "terminal.h"

#include <cinttypes>

namespace {

// Room enough for any part's name: the bar's own width decides which form shows.
constexpr int PART_ROOM = 1000;

// The part suffix of a message `text` about A's byte at `offset` and B's
// beside it, in what room the bottom bar leaves after the text.
std::string with_part(const viewer_state &state, std::string text, uint64_t offset) {
    const uint64_t offset_b = shifted_offset(offset, state.shift);
    const int room = state.cols - 3 - static_cast<int>(text.size());
    return text + part_suffix(state.side_a->parts, offset, state.side_a->size, state.side_b->parts,
                              offset_b, state.side_b->size, room);
}

// "n" and "p": to the region found through the index, saying which of how
// many it is; with none that way, a beep and how many there are in all.
after_key go_to_region(viewer_state &state, loop_context &loop, bool forward) {
    if (!index_ready(state, loop)) {
        return after_key::quit;
    }
    const diff_index &index = *state.index;
    uint64_t total = index.counts.regions;
    if (index.b_pairing.spelt_out() && state.alignment) {
        // The parts of the regions, a named block each its own, as the
        // aligned listing lists them.
        const region_stop stop = step_region(index, source_of(state), *index.b_pairing.stretches,
                                             state.alignment->blocks, state.top_offset, forward);
        total = stop.total;
        if (stop.found) {
            state.top_offset = stop.position;
            // Each side's part where the region starts on that side.
            const position_sides at = sides_at(*index.b_pairing.stretches, stop.position);
            std::vector<std::string> forms = region_stop_text(stop);
            const int room = state.cols - 3 - static_cast<int>(forms.front().size());
            forms.insert(forms.begin(),
                         forms.front() + part_suffix(state.side_a->parts, at.a, state.side_a->size,
                                                     state.side_b->parts, at.b, state.side_b->size,
                                                     room));
            set_message(state, std::move(forms));
            return after_key::redraw;
        }
    } else {
        const numbered_region r = forward
                                      ? next_indexed(index, source_of(state), state.top_offset + 1)
                                      : previous_indexed(index, source_of(state), state.top_offset);
        if (r.found) {
            state.top_offset = r.where.start;
            state.message = with_part(state, region_text(r, total), r.where.start);
            return after_key::redraw;
        }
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
    std::vector<std::string> forms;
    // Where the first difference lies in each file: through the alignment,
    // or the shift.
    uint64_t first_a = index.counts.first;
    uint64_t first_b = shifted_offset(first_a, state.shift);
    if (b.spelt_out()) {
        const aligned_pairing &p = *state.alignment;
        forms = alignment_text(p.pieces, counts_of(*b.stretches, p.pieces, index.counts),
                               named_bytes(p.blocks), moved_away_bytes(p.blocks), size_a, size_b);
        const position_sides at = sides_at(*b.stretches, index.counts.first);
        first_a = at.a;
        first_b = at.b;
    } else {
        forms = verdict_text(index.counts, b.shift, size_a, size_b);
    }
    if (index.counts.regions > 0) {
        // The first difference's part, kept ahead of the verdict's words: each
        // form with it, then the same forms without it.
        const std::string part =
            part_suffix(state.side_a->parts, first_a, state.side_a->size, state.side_b->parts,
                        first_b, state.side_b->size, PART_ROOM);
        if (!part.empty()) {
            std::vector<std::string> with;
            for (const std::string &form : forms) {
                with.push_back(form + " | first" + part);
            }
            forms.insert(forms.begin(), with.begin(), with.end());
        }
    }
    set_message(state, forms);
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
        state.message = found_text(found.sides, found.wrapped, shown_name(*state.side_a),
                                   shown_name(*state.side_b));
    } else if (found.outcome == task_outcome::finished) {
        ring_bell();
        state.message = refusal_text("Not found: ", state.last_pattern_text);
    }
}
