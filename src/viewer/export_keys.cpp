// "e" and the file named in its prompt. The region is found and written by
// the engine (region_export.cpp); this says how it went on the bottom bar.
#include "export_keys.h"

#include "names.h"
#include "region_export.h"
#include "texts.h"

#include <cstring>

after_key open_export(viewer_state &state) {
    state.prompt = {prompt_kind::export_region, ""};
    return after_key::redraw;
}

void export_typed(viewer_state &state, loop_context &loop, const std::string &text) {
    if (text.empty()) {
        return; // nothing typed: as if the prompt had been left
    }
    task_result<region_span> found;
    const search_result r = run_search(state, loop, [&](const task_progress &progress) {
        found = region_at(source_of(state), state.top_offset, EXPORT_LIMIT, progress);
        return search_result{found.outcome, found.value.found, 0};
    });
    if (r.outcome == task_outcome::cancelled) {
        return;
    }
    if (found.outcome == task_outcome::failed) {
        state.message = "Not exported: a file failed to deliver the region";
        return;
    }
    if (!found.value.found) {
        state.message = "No region here or below to export";
        return;
    }
    if (found.value.too_long) {
        state.message = "Region over 1 MiB: not exported";
        return;
    }
    const int error = write_region_hex(text.c_str(), source_of(state), found.value);
    if (error != 0) {
        state.message = refusal_text(std::string("Not exported (") + strerror(error) + "): ", text);
        return;
    }
    const uint64_t n = found.value.a_length;
    state.message = "Exported " + count_text(n, "byte", "bytes") + " of A, " +
                    std::to_string(found.value.b_length) + " of B to " + display_name(text);
}
