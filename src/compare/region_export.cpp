// Finding the region at an offset and writing its bytes as hex.
#include "region_export.h"

#include "diff_search.h"
#include "hex_digits.h"

#include <cerrno>
#include <cstdio>

namespace {

// The first region that starts at `start` (a region start), as far as
// `limit` + 1 positions: positions, not yet file offsets.
task_result<region> region_from(const pair_source &source, uint64_t start, uint64_t limit,
                                const task_progress &progress) {
    pair_reader reader(source, SEARCH_CHUNK);
    const uint64_t to = std::min(reader.end(), start + limit + 1);
    task_result<region> r;
    bool told = false;
    r.outcome = scan_regions(
        reader, start, to,
        [&](const region &g, bool ended) {
            if (ended) {
                r.value = g;
                told = true;
            }
            return !ended;
        },
        progress);
    if (!told && r.outcome == task_outcome::finished) {
        r.outcome = task_outcome::failed;
    }
    return r;
}

// The file offsets of a side's bytes among positions [from, to).
void side_range(const side_span &span, const pairing &shift, bool side_b, uint64_t from,
                uint64_t to, uint64_t &offset, uint64_t &length) {
    const uint64_t lo = std::max(from, span.lo);
    const uint64_t hi = std::min(to, span.hi);
    length = hi > lo ? hi - lo : 0;
    offset = length == 0 ? 0 : (side_b ? static_cast<uint64_t>(b_file_offset(lo, shift)) : lo);
}

} // namespace

task_result<region_span> region_at(const pair_source &source, uint64_t top, uint64_t limit,
                                   const task_progress &progress) {
    task_result<region_span> out;
    const search_result before = previous_region(source, top + 1, SEARCH_CHUNK, progress);
    task_result<region> g;
    g.outcome = before.outcome;
    if (before.outcome == task_outcome::finished && before.found) {
        g = region_from(source, before.offset, limit, progress);
    }
    const bool cut = before.found && g.value.last - g.value.start >= limit;
    if (g.outcome == task_outcome::finished && !cut && (!before.found || g.value.last < top)) {
        const search_result after = next_region(source, top, SEARCH_CHUNK, progress);
        g.outcome = after.outcome;
        if (after.outcome == task_outcome::finished && !after.found) {
            return out;
        }
        if (after.found) {
            g = region_from(source, after.offset, limit, progress);
        }
    }
    out.outcome = g.outcome;
    if (g.outcome != task_outcome::finished) {
        return out;
    }
    out.value.found = true;
    // A region cut at the limit may still go on past the top: too long either way.
    if (g.value.last - g.value.start >= limit) {
        out.value.too_long = true;
        return out;
    }
    if (source.b_pairing.spelt_out()) {
        // Each side's bytes among the positions, as the stretches tell.
        const aligned_region r =
            region_sides(*source.b_pairing.stretches, g.value.start, g.value.last);
        out.value.a = r.a;
        out.value.a_length = r.a_length;
        out.value.b = r.b;
        out.value.b_length = r.b_length;
        return out;
    }
    side_range(span_now_a(source), source.b_pairing, false, g.value.start, g.value.last + 1,
               out.value.a, out.value.a_length);
    side_range(span_now_b(source), source.b_pairing, true, g.value.start, g.value.last + 1,
               out.value.b, out.value.b_length);
    return out;
}

std::string hex_line(const std::vector<uint8_t> &bytes) {
    std::string line;
    line.reserve(bytes.size() * 3 + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += hex_digit(bytes[i] >> 4U);
        line += hex_digit(bytes[i]);
    }
    return line + "\n";
}

int write_region_hex(const char *path, const pair_source &source, const region_span &r) {
    std::vector<uint8_t> a(static_cast<size_t>(r.a_length));
    std::vector<uint8_t> b(static_cast<size_t>(r.b_length));
    int error = 0;
    if (pread_full(source.fd_a, a.data(), a.size(), r.a, &error) != a.size() ||
        pread_full(source.fd_b, b.data(), b.size(), r.b, &error) != b.size()) {
        return error != 0 ? error : EIO;
    }
    FILE *f = fopen(path, "w");
    if (f == nullptr) {
        return errno;
    }
    errno = 0;
    const std::string text = hex_line(a) + hex_line(b);
    const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    const int write_error = errno != 0 ? errno : EIO;
    if (fclose(f) != 0 || !written) {
        return written ? errno : write_error;
    }
    return 0;
}
