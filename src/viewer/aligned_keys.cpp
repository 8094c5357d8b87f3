// "a": makes the alignment of the whole pair (or reuses it while the files
// are unchanged) and shows the pair through it, or leaves it again.
#include "aligned_keys.h"

#include "aligned_view.h"
#include "find.h"
#include "go_to.h"
#include "offsets.h"
#include "terminal.h"

#include <algorithm>
#include <new>
#include <sys/stat.h>

namespace {

int fd_a_of(const viewer_state &state) {
    return fileno(state.side_a->stream);
}

int fd_b_of(const viewer_state &state) {
    return fileno(state.side_b->stream);
}

// The change time, which every write moves (the modification time can be set back).
int64_t modified_ns(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Whether the kept alignment still describes the files as they are now.
bool alignment_current(const viewer_state &state) {
    const aligned_pairing *p = state.alignment.get();
    return p != nullptr && p->size_a == file_size_now(fd_a_of(state)) &&
           p->size_b == file_size_now(fd_b_of(state)) &&
           p->changed_a == modified_ns(fd_a_of(state)) &&
           p->changed_b == modified_ns(fd_b_of(state));
}

} // namespace

after_key toggle_alignment(viewer_state &state, loop_context &loop) {
    if (pairing_of(state).spelt_out()) {
        leave_alignment(state);
        return after_key::rebuild;
    }
    if (!alignment_current(state)) {
        const int fd_a = fd_a_of(state);
        const int fd_b = fd_b_of(state);
        task_result<named_alignment> pieces;
        file_stamp before_a;
        file_stamp before_b;
        // A file that changed while it was aligned is aligned again, as it
        // is now: the pieces and the sizes must describe the same files.
        do {
            before_a = stamp_of(fd_a);
            before_b = stamp_of(fd_b);
            try {
                const search_result r = run_search(
                    state, loop,
                    [&](const task_progress &progress) {
                        pieces = align_and_name(fd_a, fd_b, progress);
                        return search_result{pieces.outcome, finished(pieces), 0};
                    },
                    "Aligning...");
                if (r.outcome == task_outcome::cancelled) {
                    return after_key::redraw;
                }
            } catch (const std::bad_alloc &) {
                state.message = "Not enough memory to align the files";
                return after_key::redraw;
            }
        } while (!(stamp_of(fd_a) == before_a && stamp_of(fd_b) == before_b));
        auto kept = std::make_shared<aligned_pairing>();
        kept->size_a = before_a.size;
        kept->size_b = before_b.size;
        kept->changed_a = modified_ns(fd_a);
        kept->changed_b = modified_ns(fd_b);
        kept->pieces = pieces.value.pieces.size();
        kept->blocks = std::move(pieces.value.blocks);
        kept->stretches = std::make_shared<const std::vector<stretch>>(
            alignment_stretches(pieces.value.pieces, kept->size_a, kept->size_b));
        kept->spans = named_spans(*kept->stretches, kept->blocks);
        state.alignment = std::move(kept);
    }
    const std::vector<stretch> &s = stretches_of(state);
    const uint64_t positions = position_count(s);
    const aligned_pairing &p = *state.alignment;
    // The same offset of A stays in view; past A's end, B's byte shown there.
    const int64_t b_offset = b_file_offset(state.top_offset, state.shift);
    uint64_t top = positions;
    if (state.top_offset < p.size_a) {
        top = position_of_a(s, state.top_offset);
    } else if (b_offset >= 0 && static_cast<uint64_t>(b_offset) < p.size_b) {
        top = position_of_b(s, static_cast<uint64_t>(b_offset));
    }
    if (top >= positions) {
        top = positions > 0 ? positions - 1 : 0;
    }
    state.aligned = true;
    state.shift = 0;
    state.max_size = positions;
    state.top_offset = top;
    return after_key::rebuild;
}
