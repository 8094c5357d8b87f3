// Positioned reads into aligned buffers, the pair reader that every
// comparison reads both files through, and the one walk over it in windows.
#include "file_reads.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <unistd.h>

void aligned_free::operator()(uint8_t *p) const {
    free(p);
}

aligned_buffer make_aligned(size_t size) {
    void *p = nullptr;
    if (posix_memalign(&p, 4096, std::max<size_t>(size, 1)) != 0) {
        throw std::bad_alloc();
    }
    return aligned_buffer(static_cast<uint8_t *>(p));
}

size_t pread_full(int fd, uint8_t *buffer, size_t n, uint64_t offset, int *error) {
    size_t got = 0;
    if (error != nullptr) {
        *error = 0;
    }
    while (got < n) {
        const uint64_t at = offset + got;
        if (at < offset || at > static_cast<uint64_t>(INT64_MAX)) {
            break; // beyond any file
        }
        const ssize_t r = pread(fd, buffer + got, n - got, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            if (r < 0 && error != nullptr) {
                *error = errno;
            }
            break; // the end of the file, or a read error, which counts the same
        }
        got += static_cast<size_t>(r);
    }
    return got;
}

uint64_t file_size_now(int fd) {
    const off_t end = lseek(fd, 0, SEEK_END);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool span_covers(const side_span &span, uint64_t from, uint64_t to) {
    return from >= span.lo && to <= span.hi;
}

bool span_holds(const side_span &span, uint64_t position) {
    return position >= span.lo && position < span.hi;
}

namespace {

// a + b, or UINT64_MAX where that would not fit.
uint64_t add_saturated(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

uint64_t magnitude(int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

} // namespace

side_span shifted_span(uint64_t size, const pairing &b) {
    const int64_t shift = b.shift;
    if (shift >= 0) {
        const auto s = static_cast<uint64_t>(shift);
        return {0, size > s ? size - s : 0};
    }
    const uint64_t lead = magnitude(shift);
    return size == 0 ? side_span{lead, lead} : side_span{lead, add_saturated(size, lead)};
}

uint64_t compared_extent(uint64_t size_a, uint64_t size_b, const pairing &b) {
    if (b.spelt_out()) {
        return position_count(*b.stretches);
    }
    // B's span ends at size_b - shift (never below 0), also when it is empty.
    return std::max(size_a, shifted_span(size_b, b).hi);
}

uint64_t a_offset_at(const pairing &b, uint64_t position) {
    return b.spelt_out() ? sides_at(*b.stretches, position).a : position;
}

uint64_t position_of_a(const pairing &b, uint64_t offset) {
    return b.spelt_out() ? position_of_a(*b.stretches, offset) : offset;
}

position_sides sides_at(const pairing &b, uint64_t position) {
    if (b.spelt_out()) {
        return sides_at(*b.stretches, position);
    }
    const int64_t b_at = b_file_offset(position, b);
    return {true, position, b_at >= 0, b_at < 0 ? 0 : static_cast<uint64_t>(b_at)};
}

int64_t b_file_offset(uint64_t position, const pairing &b) {
    const int64_t shift = b.shift;
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        return -1;
    }
    const auto p = static_cast<int64_t>(position);
    if (shift > 0 && p > INT64_MAX - shift) {
        return -1;
    }
    const int64_t at = p + shift;
    return at < 0 ? -1 : at;
}

namespace {

// A file's size now, or where it is known to stop delivering when that comes first.
uint64_t delivered_size(int fd, const known_ends *ends, bool side_b) {
    const uint64_t size = file_size_now(fd);
    return ends == nullptr ? size : std::min(size, side_b ? ends->b : ends->a);
}

} // namespace

side_span span_now_a(const pair_source &s) {
    if (s.b_pairing.spelt_out()) {
        return {0, position_count(*s.b_pairing.stretches)}; // as a reader's spans
    }
    return {0, delivered_size(s.fd_a, s.ends, false)};
}

side_span span_now_b(const pair_source &s) {
    if (s.b_pairing.spelt_out()) {
        return {0, position_count(*s.b_pairing.stretches)};
    }
    return shifted_span(delivered_size(s.fd_b, s.ends, true), s.b_pairing);
}

pair_reader::pair_reader(const pair_source &s, size_t cap)
    : source(s), capacity(cap), a(make_aligned(cap)), b(make_aligned(cap)),
      delivered_a(delivered_size(s.fd_a, s.ends, false)),
      delivered_b(delivered_size(s.fd_b, s.ends, true)) {
    limit_to(delivered_a, delivered_b);
}

void pair_reader::limit_to(uint64_t to_a, uint64_t to_b) {
    delivered_a = to_a;
    delivered_b = to_b;
    if (source.b_pairing.spelt_out()) {
        // The spans do not describe a spelt-out pairing: part_at asks its
        // stretches. They cover every position, for what only asks the end.
        span_a = span_b = {0, position_count(*source.b_pairing.stretches)};
        return;
    }
    span_a = {0, delivered_a};
    span_b = shifted_span(delivered_b, source.b_pairing);
}

uint64_t pair_reader::stop_position(bool side_b) const {
    if (!source.b_pairing.spelt_out()) {
        return (side_b ? span_b : span_a).hi;
    }
    const std::vector<stretch> &s = *source.b_pairing.stretches;
    return side_b ? position_of_b(s, delivered_b) : position_of_a(s, delivered_a);
}

void pair_reader::pair_again(const pairing &p) {
    source.b_pairing = p;
    limit_to(delivered_a, delivered_b);
}

side_span pair_reader::common() const {
    return {std::max(span_a.lo, span_b.lo), std::min(span_a.hi, span_b.hi)};
}

uint64_t pair_reader::end() const {
    if (source.b_pairing.spelt_out()) {
        return position_count(*source.b_pairing.stretches);
    }
    const uint64_t a_end = span_a.hi > span_a.lo ? span_a.hi : 0;
    const uint64_t b_end = span_b.hi > span_b.lo ? span_b.hi : 0;
    return std::max(a_end, b_end);
}

size_t pair_reader::read_into(bool side_b, size_t at, uint64_t offset, size_t n) {
    uint8_t *into = (side_b ? b : a).get() + at;
    int error = 0;
    const size_t got = pread_full(side_b ? source.fd_b : source.fd_a, into, n, offset, &error);
    if (got < n) {
        (side_b ? error_b : error_a) = error;
        uint64_t &delivered = side_b ? delivered_b : delivered_a;
        delivered = std::min(delivered, offset + got);
        if (source.ends != nullptr) {
            uint64_t &known = side_b ? source.ends->b : source.ends->a;
            known = std::min(known, offset + got);
        }
    }
    return got;
}

void pair_reader::read_side(bool side_b, uint64_t lo, uint64_t hi) {
    side_span &span = side_b ? span_b : span_a;
    const uint64_t x = std::max(lo, span.lo);
    const uint64_t y = std::min(hi, span.hi);
    if (x >= y) {
        return;
    }
    const auto n = static_cast<size_t>(y - x);
    const uint64_t file_offset =
        side_b ? static_cast<uint64_t>(b_file_offset(x, source.b_pairing)) : x;
    const size_t got = read_into(side_b, static_cast<size_t>(x - from), file_offset, n);
    if (got < n) {
        span.hi = x + got; // nothing from here on counts as this side's
    }
}

void pair_reader::load_spelt(uint64_t lo, uint64_t hi, bool one_sided) {
    const std::vector<stretch> &s = *source.b_pairing.stretches;
    for (uint64_t p = lo; p < hi;) {
        const window_part part = part_at(*this, p, hi);
        if (part.kind == part_kind::neither || (part.kind == part_kind::one_side && !one_sided)) {
            p = part.end;
            continue;
        }
        const position_sides at = sides_at(s, p);
        const auto n = static_cast<size_t>(part.end - p);
        const auto into = static_cast<size_t>(p - from);
        size_t got = n;
        if (at.has_a && at.a < delivered_a) {
            got = std::min(got, read_into(false, into, at.a, n));
        }
        if (at.has_b && at.b < delivered_b) {
            got = std::min(got, read_into(true, into, at.b, n));
        }
        // After a failure the part is asked again: it has narrowed.
        p += got;
    }
}

void pair_reader::load(uint64_t lo, uint64_t hi) {
    from = lo;
    if (source.b_pairing.spelt_out()) {
        load_spelt(lo, std::min(hi, lo + capacity), true);
        return;
    }
    read_side(false, lo, std::min(hi, lo + capacity));
    read_side(true, lo, std::min(hi, lo + capacity));
}

void pair_reader::load_common(uint64_t lo, uint64_t hi) {
    from = lo;
    hi = std::min(hi, lo + capacity);
    if (source.b_pairing.spelt_out()) {
        load_spelt(lo, hi, false);
        return;
    }
    // Each side is read over the part both hold; a side that falls short
    // narrows that part for the other.
    side_span both = common();
    read_side(false, std::max(lo, both.lo), std::min(hi, both.hi));
    both = common();
    read_side(true, std::max(lo, both.lo), std::min(hi, both.hi));
}

task_outcome walk_windows(pair_reader &r, const window_walk &walk, const window_visit &visit,
                          const task_progress &progress) {
    const uint64_t total = walk.to > walk.from ? walk.to - walk.from : 0;
    for (uint64_t done = 0; done < total;) {
        if (progress && !progress(done, total)) {
            return task_outcome::cancelled;
        }
        const uint64_t n = std::min<uint64_t>(walk.window, total - done);
        const uint64_t from = walk.backward ? walk.to - done - n : walk.from + done;
        if (walk.reads == window_reads::common) {
            r.load_common(from, from + n + walk.overlap);
        } else {
            r.load(from, from + n + walk.overlap);
        }
        if (!visit(from, from + n)) {
            break;
        }
        done += n;
    }
    return task_outcome::finished;
}

namespace {

// The part of [p, to) that starts at p in a spelt-out pairing: its stretch,
// cut where a side stops delivering.
window_part spelt_part(const pair_reader &r, uint64_t p, uint64_t to) {
    const std::vector<stretch> &s = *r.source.b_pairing.stretches;
    if (p >= position_count(s)) {
        return {part_kind::neither, to};
    }
    const stretch &t = s[stretch_at(s, p)];
    const uint64_t o = p - t.position;
    uint64_t e = std::min(to, t.position + t.length);
    // Whether a side whose stretch offset is `start` has a byte at p, cutting
    // the part where it stops delivering.
    const auto holds = [&](bool has, uint64_t start, uint64_t delivered) {
        if (!has || start + o >= delivered) {
            return false;
        }
        e = std::min(e, p + (delivered - start - o));
        return true;
    };
    const bool a = holds(t.kind != stretch_kind::b_only, t.a, r.delivered_a);
    const bool b = holds(t.kind != stretch_kind::a_only, t.b, r.delivered_b);
    return {a && b ? part_kind::both : (a || b ? part_kind::one_side : part_kind::neither), e};
}

} // namespace

window_part part_at(const pair_reader &r, uint64_t p, uint64_t to) {
    if (r.source.b_pairing.spelt_out()) {
        return spelt_part(r, p, to);
    }
    const side_span both = r.common();
    if (p >= both.lo && p < both.hi) {
        return {part_kind::both, std::min(to, both.hi)};
    }
    // Outside the common part the spans alone say what is there: one side
    // only, or neither, as far as the next edge of a span.
    uint64_t e = to;
    for (uint64_t edge : {r.span_a.lo, r.span_a.hi, r.span_b.lo, r.span_b.hi, both.lo}) {
        if (edge > p) {
            e = std::min(e, edge);
        }
    }
    const bool one = span_holds(r.span_a, p) != span_holds(r.span_b, p);
    return {one ? part_kind::one_side : part_kind::neither, e};
}

position_sides pair_reader::sides(uint64_t p) const {
    if (source.b_pairing.spelt_out()) {
        position_sides at = sides_at(*source.b_pairing.stretches, p);
        at.has_a = at.has_a && at.a < delivered_a;
        at.has_b = at.has_b && at.b < delivered_b;
        return at;
    }
    const int64_t b_at = b_file_offset(p, source.b_pairing);
    return {span_holds(span_a, p), p, span_holds(span_b, p),
            b_at < 0 ? 0 : static_cast<uint64_t>(b_at)};
}

position_bytes read_positions(const pair_source &source, uint64_t from, size_t n) {
    position_bytes out;
    out.sides.reserve(n);
    out.a.assign(n, 0);
    out.b.assign(n, 0);
    pair_reader r(source, n);
    r.load(from, from + n);
    for (size_t i = 0; i < n; ++i) {
        const position_sides at = r.sides(from + i);
        out.a[i] = at.has_a ? r.a.get()[i] : 0;
        out.b[i] = at.has_b ? r.b.get()[i] : 0;
        out.sides.push_back(at);
    }
    return out;
}
