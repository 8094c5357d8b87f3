// Growing a chain of pieces into the alignment: each gap between
// neighbours lined up exactly when it is small, otherwise filled with one
// insertion or removal where the fewest bytes differ.
#include "align_stages.h"

#include "file_reads.h"

#include <algorithm>

namespace {

// Equal bytes fewer than this, found by chance, do not make an alignment.
constexpr uint64_t FOUND_LENGTH = 8;
// Bytes read at a time when following equal bytes.
constexpr size_t EQUAL_BLOCK = 4096;

// Reads of the gaps between pieces, with progress and cancel.
struct gap_reader {
    int fd_a;
    int fd_b;
    size_t chunk;
    aligned_buffer x;
    aligned_buffer y;
    aligned_buffer z;
    const task_progress &progress;
    uint64_t done;
    uint64_t total;
    bool cancelled = false;

    // For a gap where side `shorter` has n bytes from s and side `longer`
    // has n + k bytes from l: the t in [0, n] for which the fewest bytes
    // differ when shorter's first t bytes stand beside longer's first t and
    // the rest beside longer's last n - t; of equal choices the largest t,
    // or the smallest when `grow_right`.
    uint64_t best_split(int shorter, uint64_t s, int longer, uint64_t l, uint64_t n, uint64_t k,
                        bool grow_right) {
        int64_t lead = 0; // differences on the first diagonal minus those on the second, so far
        int64_t lowest = 0;
        uint64_t best = 0;
        for (uint64_t i = 0; i < n && !cancelled; i += chunk) {
            const auto m = static_cast<size_t>(std::min<uint64_t>(chunk, n - i));
            const size_t got_x = pread_full(shorter, x.get(), m, s + i);
            const size_t got_y = pread_full(longer, y.get(), m, l + i);
            const size_t got_z = pread_full(longer, z.get(), m, l + k + i);
            for (size_t j = 0; j < m; ++j) {
                const bool has_x = j < got_x;
                const bool first_differs = !has_x || j >= got_y || x.get()[j] != y.get()[j];
                const bool second_differs = !has_x || j >= got_z || x.get()[j] != z.get()[j];
                lead += static_cast<int64_t>(first_differs) - static_cast<int64_t>(second_differs);
                if (lead < lowest || (lead == lowest && !grow_right)) {
                    lowest = lead;
                    best = i + j + 1;
                }
            }
            done += 3 * m;
            cancelled = progress && !progress(std::min(done, total), total);
        }
        return best;
    }
};

// Fills the gaps of a chain, piece by piece, into `out`.
struct gap_filler {
    int fd_a;
    int fd_b;
    uint64_t exact_gap;
    gap_reader &gaps;
    std::vector<piece> &out;
    bool found = false; // whether some stretch lines up beyond chance
    std::vector<uint8_t> x;
    std::vector<uint8_t> y;
    std::vector<equal_run> runs;

    // Lines up A's [a0, a1) with B's [b0, b1) exactly, between out.back()
    // and `right`, and adds the pieces and `right`; false when the gap
    // holds too many differences, with nothing added.
    bool exact(piece right) {
        const piece &left = out.back();
        const uint64_t a0 = left.a + left.length;
        const uint64_t b0 = left.b + left.length;
        const auto n = static_cast<size_t>(right.a - a0);
        const auto m = static_cast<size_t>(right.b - b0);
        x.resize(n);
        y.resize(m);
        if (pread_full(fd_a, x.data(), n, a0) != n || pread_full(fd_b, y.data(), m, b0) != m ||
            !byte_diff(x.data(), n, y.data(), m, EXACT_EDITS, runs)) {
            return false;
        }
        uint64_t pa = a0;
        uint64_t pb = b0;
        // Bytes replaced before a run are paired with the piece before them;
        // what one side has more stands against a gap, then the run.
        const auto to = [&](uint64_t a, uint64_t b, uint64_t length) {
            const uint64_t dx = a - pa;
            const uint64_t dy = b - pb;
            out.back().length += std::min(dx, dy);
            if (dx == dy) {
                out.back().length += length;
            } else {
                out.push_back({a, b, length});
            }
            pa = a + length;
            pb = b + length;
        };
        for (const equal_run &e : runs) {
            to(a0 + e.i, b0 + e.j, e.length);
            found = found || e.length >= FOUND_LENGTH;
        }
        to(right.a, right.b, right.length);
        gaps.done += n + m;
        return true;
    }

    // Adds the pieces from out.back() to `right` and `right` itself.
    bool fill(piece right) {
        piece &left = out.back();
        uint64_t ga = right.a - (left.a + left.length);
        uint64_t gb = right.b - (left.b + left.length);
        if (ga == 0 && gb == 0) {
            out.push_back(right);
            return true;
        }
        const bool small = ga <= exact_gap && gb <= exact_gap;
        if (small && exact(right)) {
            return true;
        }
        // Both neighbours grow on their diagonals over the bytes that agree.
        const uint64_t grown =
            equal_forward(fd_a, left.a + left.length, fd_b, left.b + left.length, std::min(ga, gb));
        left.length += grown;
        ga -= grown;
        gb -= grown;
        const uint64_t back = equal_backward(fd_a, right.a, fd_b, right.b, std::min(ga, gb));
        right.a -= back;
        right.b -= back;
        right.length += back;
        ga -= back;
        gb -= back;
        found = found || grown >= FOUND_LENGTH || back >= FOUND_LENGTH;
        if (!small && ga <= exact_gap && gb <= exact_gap && exact(right)) {
            return true;
        }
        if (ga == gb) {
            // Bytes only replaced join both into one piece.
            left.length = right.a + right.length - left.a;
            return true;
        }
        const uint64_t n = std::min(ga, gb);
        if (n > 0) {
            const uint64_t a0 = left.a + left.length;
            const uint64_t b0 = left.b + left.length;
            // At the files' start the piece found grows first, so that the
            // start gains a piece only where fewer bytes differ.
            const bool grow_right = out.size() == 1;
            const uint64_t t = gb > ga
                                   ? gaps.best_split(fd_a, a0, fd_b, b0, n, gb - ga, grow_right)
                                   : gaps.best_split(fd_b, b0, fd_a, a0, n, ga - gb, grow_right);
            if (gaps.cancelled) {
                return false;
            }
            left.length += t;
            right.a -= n - t;
            right.b -= n - t;
            right.length += n - t;
        }
        out.push_back(right);
        return true;
    }
};

} // namespace

uint64_t equal_forward(int fd_a, uint64_t a, int fd_b, uint64_t b, uint64_t limit) {
    uint8_t x[EQUAL_BLOCK];
    uint8_t y[EQUAL_BLOCK];
    uint64_t done = 0;
    while (done < limit) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(EQUAL_BLOCK, limit - done));
        const size_t got =
            std::min(pread_full(fd_a, x, n, a + done), pread_full(fd_b, y, n, b + done));
        const auto differ = std::mismatch(x, x + got, y).first;
        done += static_cast<uint64_t>(differ - x);
        if (differ != x + n) {
            break;
        }
    }
    return done;
}

uint64_t equal_backward(int fd_a, uint64_t a, int fd_b, uint64_t b, uint64_t limit) {
    uint8_t x[EQUAL_BLOCK];
    uint8_t y[EQUAL_BLOCK];
    uint64_t done = 0;
    while (done < limit) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(EQUAL_BLOCK, limit - done));
        const size_t got_a = pread_full(fd_a, x, n, a - done - n);
        const size_t got_b = pread_full(fd_b, y, n, b - done - n);
        if (got_a != n || got_b != n) {
            break;
        }
        size_t k = 0;
        while (k < n && x[n - 1 - k] == y[n - 1 - k]) {
            ++k;
        }
        done += k;
        if (k != n) {
            break;
        }
    }
    return done;
}

task_result<std::vector<piece>> refine_pieces(int fd_a, int fd_b, uint64_t size_a, uint64_t size_b,
                                              const std::vector<piece> &chain, size_t chunk,
                                              uint64_t exact_gap, const task_progress &progress,
                                              uint64_t done, uint64_t total) {
    gap_reader gaps{
        fd_a,     fd_b, chunk, make_aligned(chunk), make_aligned(chunk), make_aligned(chunk),
        progress, done, total};
    std::vector<piece> out;
    out.reserve(chain.size() + 2);
    // The files' starts and ends count as neighbours of no length, so that
    // a few bytes inserted near an end, too few for an anchor, are found too.
    out.push_back({0, 0, 0});
    gap_filler filler{fd_a, fd_b, exact_gap, gaps, out, !chain.empty(), {}, {}, {}};
    for (size_t i = 0; i <= chain.size(); ++i) {
        const piece right = i < chain.size() ? chain[i] : piece{size_a, size_b, 0};
        if (!filler.fill(right) || gaps.cancelled) {
            return {task_outcome::cancelled};
        }
        if (progress && (i & 1023) == 0 && !progress(std::min(gaps.done, total), total)) {
            return {task_outcome::cancelled};
        }
    }
    if (!filler.found) {
        return {};
    }
    // Neighbours on one diagonal that touch are one piece.
    std::vector<piece> joined;
    joined.reserve(out.size());
    for (const piece &p : out) {
        if (p.length == 0) {
            continue;
        }
        if (!joined.empty()) {
            piece &last = joined.back();
            if (last.a + last.length == p.a && last.b + last.length == p.b) {
                last.length += p.length;
                continue;
            }
        }
        joined.push_back(p);
    }
    return {task_outcome::finished, std::move(joined)};
}
