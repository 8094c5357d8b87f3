// The aligned view: the alignment kept, what "i" says of it, the top bar's
// offsets and the named bytes it shows (its rows and map are drawn as every
// pairing's are; the keys that make it and move over its positions are in
// aligned_keys.cpp).
#include "aligned_view.h"

#include "offsets.h"
#include "texts.h"

#include <algorithm>

const std::vector<stretch> &stretches_of(const viewer_state &state) {
    return *state.alignment->stretches;
}

std::vector<std::string> alignment_text(uint64_t pieces, const alignment_counts &counts,
                                        uint64_t moved, uint64_t moved_away, uint64_t size_a,
                                        uint64_t size_b) {
    const std::string c = std::to_string(counts.changed);
    const std::string i = std::to_string(counts.inserted - std::min(counts.inserted, moved));
    const std::string r = std::to_string(counts.removed - std::min(counts.removed, moved_away));
    const std::string m = std::to_string(moved);
    const std::string in_pieces = count_text(pieces, "piece", "pieces") + ": ";
    const std::string words =
        c + " changed, " + i + " inserted, " + r + " removed, " + m + " moved";
    const std::string short_words = c + " chg, " + i + " ins, " + r + " rem, " + m + " mov";
    const std::string sizes = " | A " + std::to_string(size_a) + " B " + std::to_string(size_b);
    return {"Aligned in " + in_pieces + words + sizes + " bytes",
            "Aligned in " + in_pieces + words + sizes, in_pieces + words + sizes,
            in_pieces + short_words + sizes, short_words + sizes,
            // At the last by their signs alone: every count and both sizes.
            "~" + c + " +" + i + " -" + r + " >" + m + sizes};
}

uint64_t aligned_top_label_b(const viewer_state &state) {
    return sides_at(stretches_of(state), state.top_offset).b;
}

uint64_t shown_offset(const viewer_state &state) {
    return a_offset_at(pairing_of(state), state.top_offset);
}

void leave_alignment(viewer_state &state) {
    const pairing fixed = state.shift;
    if (pairing_of(state) == fixed) {
        return; // already at fixed offsets
    }
    state.top_offset = shown_offset(state);
    state.aligned = false;
    state.shift = 0;
    state.max_size = compared_extent(state.side_a->size, state.side_b->size, 0);
    state.top_offset = std::min(state.top_offset, state.max_size);
}

const std::vector<named_span> &named_spans_of(const viewer_state &state) {
    static const std::vector<named_span> NONE;
    return pairing_of(state).spelt_out() ? state.alignment->spans : NONE;
}
