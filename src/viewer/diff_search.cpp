// Finding differences: the start of the next or the previous run of
// differing offsets, read from the files as they are now.
#include "viewer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

// Reads exactly n bytes at offset, or reports that the file did not deliver them.
bool read_exact(int fd, uint8_t *buffer, size_t n, uint64_t offset) {
    return pread_full(fd, buffer, n, offset) == n;
}

uint64_t size_now(int fd) {
    const off_t end = lseek(fd, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

// Index of the first position in [0, n) where the two buffers differ (eq:
// false) or agree (eq: true); n when there is none.
size_t first_where(const uint8_t *a, const uint8_t *b, size_t n, bool eq) {
    size_t i = 0;
    if (!eq) {
        // Equal stretches are the common case: skip them a word at a time.
        while (i + 8 <= n && memcmp(a + i, b + i, 8) == 0) {
            i += 8;
        }
    }
    for (; i < n; ++i) {
        if ((a[i] == b[i]) == eq) {
            return i;
        }
    }
    return n;
}

// Index of the last position in [0, n) where the buffers differ (eq: false)
// or agree (eq: true); n when there is none.
size_t last_where(const uint8_t *a, const uint8_t *b, size_t n, bool eq) {
    size_t i = n;
    if (!eq) {
        while (i >= 8 && memcmp(a + i - 8, b + i - 8, 8) == 0) {
            i -= 8;
        }
    }
    while (i > 0) {
        --i;
        if ((a[i] == b[i]) == eq) {
            return i;
        }
    }
    return n;
}

// Both files read through windows of `chunk` bytes aligned to the chunk.
struct search_reader {
    int fd_a;
    int fd_b;
    size_t chunk;
    aligned_buffer a = make_aligned(chunk);
    aligned_buffer b = make_aligned(chunk);

    // Loads [from, to) of both files, which both hold; false if they no longer do.
    bool load(uint64_t from, uint64_t to) {
        const auto n = static_cast<size_t>(to - from);
        return read_exact(fd_a, a.get(), n, from) && read_exact(fd_b, b.get(), n, from);
    }
};

// Whether offset p differs, for p below `common` (both files hold it).
std::optional<bool> differs_at(search_reader &r, uint64_t p) {
    uint8_t x;
    uint8_t y;
    if (!read_exact(r.fd_a, &x, 1, p) || !read_exact(r.fd_b, &y, 1, p)) {
        return std::nullopt;
    }
    return x != y;
}

} // namespace

search_result find_difference(int fd_a, int fd_b, uint64_t top_offset, bool forward, size_t chunk,
                              const search_progress &progress) {
    const uint64_t size_a = size_now(fd_a);
    const uint64_t size_b = size_now(fd_b);
    // Below `common` both files have bytes to compare; from there to `extent`
    // only the longer one has, so every offset there differs: one run.
    const uint64_t common = std::min(size_a, size_b);
    const uint64_t extent = std::max(size_a, size_b);
    search_reader r{fd_a, fd_b, chunk};
    const auto differs = [&](uint64_t p) -> std::optional<bool> {
        if (p >= extent) {
            return false;
        }
        if (p >= common) {
            return true;
        }
        return differs_at(r, p);
    };

    if (forward) {
        if (top_offset >= extent) {
            return {search_outcome::none, top_offset};
        }
        const std::optional<bool> here = differs(top_offset);
        if (!here) {
            return {search_outcome::none, top_offset};
        }
        bool in_run = *here; // whether the offset before p differs
        uint64_t p = top_offset + 1;
        const uint64_t total = common > p ? common - p : 0;
        while (p < common) {
            if (progress && !progress(total - (common - p), total)) {
                return {search_outcome::cancelled, top_offset};
            }
            const uint64_t to = std::min(common, (p / chunk + 1) * chunk);
            if (!r.load(p, to)) {
                return {search_outcome::none, top_offset}; // a file shrank under us
            }
            const auto n = static_cast<size_t>(to - p);
            size_t i = 0;
            if (in_run) {
                i = first_where(r.a.get(), r.b.get(), n, true); // where the run ends
            }
            if (i < n) {
                const size_t start = i + first_where(r.a.get() + i, r.b.get() + i, n - i, false);
                if (start < n) {
                    return {search_outcome::found, p + start};
                }
                in_run = false;
            }
            p = to;
        }
        // Past the common part, the longer file's tail is one run, which
        // starts at `common` unless the run before it reaches up to it.
        if (p == common && common < extent && !in_run) {
            return {search_outcome::found, common};
        }
        return {search_outcome::none, top_offset};
    }

    if (top_offset == 0 || extent == 0) {
        return {search_outcome::none, top_offset};
    }
    // Looking at offsets below top_offset, highest first: a run starts at s
    // when s differs and s - 1 does not (or s is 0).
    uint64_t x = std::min(top_offset, extent) - 1; // highest offset still to look at
    bool in_run;                                   // whether x + 1 ... differs, known so far
    if (x >= common) {
        // In the tail every offset differs: go straight to its first.
        if (common == 0) {
            return {search_outcome::found, 0};
        }
        x = common - 1;
        in_run = true;
        const std::optional<bool> below = differs(x);
        if (!below) {
            return {search_outcome::none, top_offset};
        }
        if (!*below) {
            return {search_outcome::found, common};
        }
    } else {
        const std::optional<bool> here = differs(x);
        if (!here) {
            return {search_outcome::none, top_offset};
        }
        in_run = *here;
    }
    // Now x differs exactly when in_run, and everything from x up belongs
    // to what has been looked at; continue below x.
    const uint64_t total = x;
    while (x > 0) {
        if (progress && !progress(total - x, total)) {
            return {search_outcome::cancelled, top_offset};
        }
        const uint64_t from = x - 1 - (x - 1) % chunk; // the window holding x - 1
        if (!r.load(from, x)) {
            return {search_outcome::none, top_offset};
        }
        const auto n = static_cast<size_t>(x - from);
        size_t i = n;
        if (in_run) {
            i = last_where(r.a.get(), r.b.get(), n, true); // the highest equal offset below
            if (i < n) {
                return {search_outcome::found, from + i + 1};
            }
        } else {
            i = last_where(r.a.get(), r.b.get(), n, false); // the highest differing offset
            if (i < n) {
                in_run = true;
                const size_t equal = last_where(r.a.get(), r.b.get(), i, true);
                if (equal < i) {
                    return {search_outcome::found, from + equal + 1};
                }
            }
        }
        x = from;
    }
    if (in_run) {
        return {search_outcome::found, 0};
    }
    return {search_outcome::none, top_offset};
}
