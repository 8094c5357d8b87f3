// Reading the two files as the comparison sees them: through a pairing of
// side A's offsets with side B's. Positions are side A's offsets; today's
// pairing is a shift, B's byte at o + shift standing beside A's byte at o.
// Every comparison (the map, the searches, find, the byte rows, the listing)
// reads through a pair_reader, most of them in the one window walk below, so
// that a read error, the pairing or a file that changed on disk is handled
// in this one place. The search for an alignment's pieces reads by hand;
// alignment.cpp says why.
#pragma once

#include "pairing.h"
#include "progress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct aligned_free {
    void operator()(uint8_t *p) const;
};
// A buffer aligned to the page size, which makes large reads markedly faster.
using aligned_buffer = std::unique_ptr<uint8_t, aligned_free>;
aligned_buffer make_aligned(size_t size);

// Reads up to n bytes at offset with positioned reads (so every call sees the
// file as it is now); fewer only at the end of the file or on a read error,
// which counts the same. Interrupted and partial reads are continued. When
// `error` is given it receives the read error's errno, or 0.
size_t pread_full(int fd, uint8_t *buffer, size_t n, uint64_t offset, int *error = nullptr);

// The file's size now: the position of its end.
uint64_t file_size_now(int fd);

// The positions, in side A's offsets, at which one side has bytes: [lo, hi).
// Empty when hi <= lo.
struct side_span {
    uint64_t lo = 0;
    uint64_t hi = 0;
};

// Whether the span holds every position of [from, to) (to > from).
bool span_covers(const side_span &span, uint64_t from, uint64_t to);
bool span_holds(const side_span &span, uint64_t position);

// How the two files line up position by position. A shift is the pairing
// of one stretch: position o shows A's byte o and B's byte o + shift (one
// side's head or tail beside nothing). An alignment spells its stretches
// out, each A's bytes beside B's at a shift of its own or one side's bytes
// against a gap; its positions are then its own, not A's offsets.
// Everything that maps a position to a file (the reader, the extent, the
// parts of a window) asks the pairing. A shift converts to the pairing it
// stands for.
struct pairing {
    int64_t shift = 0;                                     // when no stretches are spelt out
    std::shared_ptr<const std::vector<stretch>> stretches; // an alignment's, or none

    pairing() = default;
    pairing(int64_t s) : shift(s) {} // not explicit: a shift is a pairing of one stretch
    explicit pairing(std::shared_ptr<const std::vector<stretch>> s) : stretches(std::move(s)) {}

    // Whether the pairing is spelt out stretch by stretch.
    bool spelt_out() const {
        return stretches != nullptr;
    }
    // The same pairing: the same shift, or the very same stretches.
    bool operator==(const pairing &o) const {
        return shift == o.shift && stretches == o.stretches;
    }
};

// Where a file of `size` bytes has bytes when seen through the pairing `b`:
// position o shows the file's byte o + shift.
side_span shifted_span(uint64_t size, const pairing &b);

// The extent compared (the viewer's max_size): max(size_a, size_b - shift),
// never below 0; along spelt-out stretches, their positions.
uint64_t compared_extent(uint64_t size_a, uint64_t size_b, const pairing &b);

// Side B's file offset for a position of side A's through the pairing, or -1
// when B has none there.
int64_t b_file_offset(uint64_t position, const pairing &b);

// A's offset at a position: under a shift the position itself (past A's end
// too); along spelt-out stretches A's byte there, or A's next byte when it
// has none there.
uint64_t a_offset_at(const pairing &b, uint64_t position);

// Each side's file offset at a position through the pairing, whatever the
// files' sizes: under a shift A's is the position itself and B's the
// position plus the shift, where that is an offset; along spelt-out
// stretches as they tell (a side without a byte there has none).
position_sides sides_at(const pairing &b, uint64_t position);

// The position of A's byte at an offset: under a shift the offset itself;
// along spelt-out stretches the position count for an offset none holds.
uint64_t position_of_a(const pairing &b, uint64_t offset);

// Where each file has been found to stop delivering in this session: the
// file offset of the first byte a read failed to deliver (a read error, or a
// file that has shrunk), or NO_END while none has failed. Side B's is in B's
// own offsets, so that it holds under any shift. Every pair_reader made with
// it starts from these ends and adds what it learns, so that once a build, a
// search or a row read has met a failure, every later reading agrees; a map
// build forgets them and reads again.
struct known_ends {
    static constexpr uint64_t NO_END = UINT64_MAX;
    uint64_t a = NO_END;
    uint64_t b = NO_END;
};

// Both files, open for reading, and how side B lines up with side A.
struct pair_source {
    int fd_a = -1;
    int fd_b = -1;
    pairing b_pairing{};        // how B's offsets stand beside the positions
    known_ends *ends = nullptr; // what the session has learned, when it keeps it
};

// Where each side has bytes as a reader made now starts from: the sizes of
// both files now, cut at the source's known ends; along spelt-out stretches,
// every position (as a reader's spans: the stretches tell the rest).
side_span span_now_a(const pair_source &source);
side_span span_now_b(const pair_source &source);

// Reads both sides through windows of at most `capacity` positions. The spans
// start from the sizes of both files as they are when the reader is made,
// cut at the source's known ends; from the first offset a file fails to
// deliver (a read error, or a file that has shrunk), that side has no bytes:
// its span ends there, and the source's known ends learn it.
struct pair_reader {
    pair_source source;
    side_span span_a;
    side_span span_b;
    size_t capacity;
    aligned_buffer a; // a[i]: side A's byte at position `from` + i, where span_a holds it
    aligned_buffer b; // b[i]: side B's byte at position `from` + i, where span_b holds it
    uint64_t from = 0;
    int error_a = 0; // errno of a read error that ended side A's span, or 0
    int error_b = 0;

    pair_reader(const pair_source &source, size_t capacity);

    // Pairs B anew, keeping the buffers (a walk along an alignment reads each
    // of its stretches at a shift of its own): the spans start again from
    // the sizes the reader found, cut where a side has failed since.
    void pair_again(const pairing &b);

    // Reads positions [from, to) of each side where its span holds them.
    void load(uint64_t from, uint64_t to);
    // Reads positions [from, to) only where both sides hold them: what a
    // comparison needs; elsewhere the spans alone tell what is there.
    void load_common(uint64_t from, uint64_t to);

    // Where both sides have bytes (empty when lo >= hi); a shift's only.
    side_span common() const;
    // The end of everything either side holds.
    uint64_t end() const;
    // The position from which one side delivers nothing more (its end, or
    // where it failed): what a listing can vouch for lies before it.
    uint64_t stop_position(bool side_b) const;
    // What stands at a position as far as the reader knows: whether each
    // side has a byte there, and its file offset (or, for a side without
    // one, of its next byte in a spelt-out pairing).
    position_sides sides(uint64_t position) const;
    // Reads as a reader that found each side to deliver up to these file
    // offsets (what a pass saw), whatever the files hold now.
    void limit_to(uint64_t delivered_a, uint64_t delivered_b);

    // Each side's bytes in its own file offsets: its size when the reader
    // was made, cut at the first offset it failed to deliver.
    uint64_t delivered_a = 0;
    uint64_t delivered_b = 0;

  private:
    void read_side(bool side_b, uint64_t from, uint64_t to);
    // Reads side B's (or A's) `n` bytes at its file offset into the buffer at
    // `at`; fewer at a failure, which the side's delivered end learns.
    size_t read_into(bool side_b, size_t at, uint64_t offset, size_t n);
    // A spelt-out pairing's load: each part of [lo, hi) read where it is
    // held, by both sides or (with `one_sided`) by one.
    void load_spelt(uint64_t lo, uint64_t hi, bool one_sided);
};

// What a window walk reads: every position either side holds (what a find
// needs), or only those both hold (what a comparison needs; elsewhere the
// spans alone tell what is there).
enum class window_reads { each_side, common };

// A walk over positions [from, to) in windows of at most `window` positions,
// each read with the `overlap` positions after it too (so that a match
// starting in a window is there whole), front to back or back to front. The
// reader's capacity holds window + overlap.
struct window_walk {
    uint64_t from = 0;
    uint64_t to = 0;
    size_t window = 0;
    size_t overlap = 0;
    bool backward = false;
    window_reads reads = window_reads::common;
};

// Told of each window as it is loaded: positions [from, to) (and the overlap
// after them) are in the reader's buffers, where its spans hold them.
// Returning false ends the walk there.
using window_visit = std::function<bool(uint64_t from, uint64_t to)>;

// The one walk over the pair in windows: before each window `progress` is
// told how many positions of the walk lie behind (of to - from), then the
// window is loaded and handed to `visit`. Cancelled when `progress` said so;
// finished otherwise, also when `visit` ended it.
task_outcome walk_windows(pair_reader &reader, const window_walk &walk, const window_visit &visit,
                          const task_progress &progress = {});

// What stands at the positions of a loaded window from one on: both sides'
// bytes (in the buffers), one side's alone, or neither's.
enum class part_kind { both, one_side, neither };
struct window_part {
    part_kind kind;
    uint64_t end; // the part is [p, end)
};

// The part of [p, to) that starts at p, as the pairing and the sides' ends
// tell (nothing is read for it).
window_part part_at(const pair_reader &reader, uint64_t p, uint64_t to);

// The bytes of positions [from, from + n) through the source's pairing,
// read as the rows show them: for each, what stands there and the bytes
// themselves (0 where a side has none or fails to deliver one).
struct position_bytes {
    std::vector<position_sides> sides;
    std::vector<uint8_t> a;
    std::vector<uint8_t> b;
};
position_bytes read_positions(const pair_source &source, uint64_t from, size_t n);
