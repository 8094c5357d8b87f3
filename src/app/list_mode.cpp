// The listing for scripts: one line per region of differences, or one JSON
// document, with cmp's exit statuses, streamed as the regions are found.
#include "alignment.h"
#include "command_line.h"
#include "diff_index.h"
#include "inputs.h"
#include "json_text.h"
#include "list_line.h"
#include "named_blocks.h"
#include "names.h"
#include "parts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

using steady = std::chrono::steady_clock;

constexpr int LIST_SAME = 0;
constexpr int LIST_DIFFERENT = 1;
constexpr int LIST_TROUBLE = 2;

// How often, at most, lines found are pushed out when they come thick and
// fast; the first goes out at once, so that `| head -1` ends at once.
constexpr auto FLUSH_PERIOD = std::chrono::milliseconds(100);
// How often a scan looks whether the reader of its output has gone, and
// pushes out lines still held: a long equal stretch writes nothing.
constexpr auto LOOK_PERIOD = std::chrono::milliseconds(50);

int trouble(const char *name, int error) {
    fprintf(stderr, "bivisor: %s: %s\n", display_name(name).c_str(), strerror(error));
    return LIST_TROUBLE;
}

// A file that changed during the pass: what was listed may mix the file
// before and after, so it is trouble.
int changed_trouble(const char *name) {
    fprintf(stderr, "bivisor: %s: changed while it was read\n", display_name(name).c_str());
    return LIST_TROUBLE;
}

// The first of two files (0 or 1) that is not as its stamp from before a
// pass says, or -1 when both are.
int changed_side(int fd_a, const file_stamp &a, int fd_b, const file_stamp &b) {
    if (!(stamp_of(fd_a) == a)) {
        return 0;
    }
    return stamp_of(fd_b) == b ? -1 : 1;
}

// An input that could not be opened, or whose copy failed or was stopped.
int open_trouble(const char *name, const input &in) {
    fprintf(stderr, "%s\n", copy_failure_text(name, in).c_str());
    return LIST_TROUBLE;
}

// Whether standard output leads to a pipe or socket whose reader has gone,
// or a terminal that has: nothing written there would arrive.
bool reader_gone() {
    pollfd p{STDOUT_FILENO, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

// The parts of both files, read on a thread of their own beside the scan
// (the second core reads the headers while the first compares): a line
// waits for them only when it needs them, and a listing with no lines
// stops the reading instead of waiting for it.
struct parts_reading {
    std::atomic<bool> stop{false};
    std::pair<parts_table, parts_table> tables;
    std::thread thread;

    // Starts reading the parts of the files open as fd_a and fd_b; -1 for a
    // side that is a stream, which has none. Their sizes are taken here:
    // finding one moves the file's position, which the thread must leave
    // alone (a file beside a stream is read from its position).
    parts_reading(int fd_a, int fd_b) {
        const uint64_t size_a = fd_a < 0 ? 0 : file_size_now(fd_a);
        const uint64_t size_b = fd_b < 0 ? 0 : file_size_now(fd_b);
        const auto read_side = [this](int fd, uint64_t size) {
            return fd < 0 ? parts_table{} : read_parts(fd, size, &stop);
        };
        try {
            thread = std::thread([=, this] {
                tables.first = read_side(fd_a, size_a);
                tables.second = read_side(fd_b, size_b);
            });
        } catch (const std::system_error &) {
            // No thread to be had: read here and now.
            tables = {read_side(fd_a, size_a), read_side(fd_b, size_b)};
        }
    }
    parts_reading(const parts_reading &) = delete;
    parts_reading &operator=(const parts_reading &) = delete;
    // Stops the reading where it is: nothing waits for it any more.
    ~parts_reading() {
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
    }

    // Both tables, once read.
    const std::pair<parts_table, parts_table> &read() {
        if (thread.joinable()) {
            thread.join();
        }
        return tables;
    }
};

// The listing's output: lines as regions end (plain lines, or the members of
// a JSON document between its opening and its closing), and how writing went.
struct list_output {
    bool json = false;
    uint64_t regions = 0;   // regions written
    uint64_t differing = 0; // the bytes they span
    bool differ = false;
    bool held = false;   // lines written but not yet pushed out
    bool gone = false;   // the reader has gone away: stop quietly
    int write_error = 0; // errno of a write that failed otherwise
    steady::time_point last_flush = steady::now();
    steady::time_point last_look = last_flush;

    bool stopped() const {
        return gone || write_error != 0;
    }

    // The parts of both files when the lines end with them.
    parts_reading *parts = nullptr;

    // A line with, when asked, the part of A at offset_a and of B at offset_b
    // before its line feed.
    std::string with_parts(std::string line, uint64_t offset_a, uint64_t offset_b) const {
        if (parts != nullptr) {
            const auto &[parts_a, parts_b] = parts->read();
            // Appended piece by piece: GCC 12 takes " " + a temporary for an
            // overlapping copy in a hardened build.
            std::string fields = " ";
            fields += list_part_at(parts_a, offset_a);
            fields += ' ';
            fields += list_part_at(parts_b, offset_b);
            line.insert(line.size() - 1, fields);
        }
        return line;
    }

    // When asked, the part of A at offset_a and of B at offset_b as a member
    // of a region's object: each a name, or null where there is none.
    std::string json_parts(uint64_t offset_a, uint64_t offset_b) const {
        if (parts == nullptr) {
            return {};
        }
        const auto &[parts_a, parts_b] = parts->read();
        const auto one = [](const parts_table &table, uint64_t offset) {
            const file_part *p = part_holding(table, offset);
            return p == nullptr ? std::string("null") : json_string(part_name(table, *p));
        };
        std::string member = ", \"parts\": {\"a\": ";
        member += one(parts_a, offset_a);
        member += ", \"b\": ";
        member += one(parts_b, offset_b);
        member += "}";
        return member;
    }

    void failed_write() {
        if (errno == EPIPE) {
            gone = true;
        } else {
            write_error = errno != 0 ? errno : EIO;
        }
    }

    void flush() {
        errno = 0;
        if (fflush(stdout) == EOF) {
            failed_write();
        }
        held = false;
        last_flush = steady::now();
    }

    // Writes a region at the same offsets on both sides, as far as each side
    // reaches (`end_a`, `end_b`: where each ends, when known); false when
    // nothing more can be written.
    bool put(const region &g, uint64_t end_a, uint64_t end_b) {
        if (!json) {
            return put_line(with_parts(list_line(g), g.start, g.start));
        }
        const auto length = [&](uint64_t end) {
            return g.start >= end ? 0 : std::min(g.last + 1, end) - g.start;
        };
        return put_aligned({g.start, length(end_a), g.start, length(end_b)});
    }

    // Writes a region of an alignment, or a part of one.
    bool put_aligned(const aligned_region &r, named_kind kind = named_kind::plain,
                     uint64_t other = 0) {
        if (!json) {
            // The parts, when asked, after the four fields; then what a moved
            // or copied part is, and its other offset.
            std::string line = with_parts(aligned_list_line(r), r.a, r.b);
            if (kind != named_kind::plain) {
                char named[64];
                snprintf(named, sizeof named, " %s 0x%llx", named_kind_name(kind),
                         static_cast<unsigned long long>(other));
                line.insert(line.size() - 1, named);
            }
            return put_line(line);
        }
        const bool first = regions == 0;
        ++regions;
        differing += std::max(r.a_length, r.b_length);
        std::string text = json_region(first, r.a, r.a_length, r.b, r.b_length, kind, other);
        text.insert(text.size() - 1, json_parts(r.a, r.b));
        return put_line(text);
    }

    // Writes text that is no region (the JSON document's opening).
    void put_text(const std::string &text) {
        errno = 0;
        if (!stopped() && fputs(text.c_str(), stdout) == EOF) {
            failed_write();
        }
        held = true;
    }

    bool put_line(const std::string &line) {
        errno = 0;
        if (fputs(line.c_str(), stdout) == EOF) {
            failed_write();
            return false;
        }
        held = true;
        if (!differ || steady::now() - last_flush >= FLUSH_PERIOD) {
            flush();
        }
        differ = true;
        return !stopped();
    }

    // Between reads: every so often, pushes out lines held and looks whether
    // the reader is still there; false when the listing should stop.
    bool keep_going() {
        const auto now = steady::now();
        if (now - last_look < LOOK_PERIOD) {
            return !stopped();
        }
        last_look = now;
        if (held) {
            flush();
        }
        if (!stopped() && reader_gone()) {
            gone = true;
        }
        return !stopped();
    }

    // Pushes out what is held and gives the listing's exit status: trouble
    // for a failed write, or for a read error (`error`, an errno, in the
    // file `name`) unless the reader has gone.
    int finish(const char *name, int error) {
        if (json && !stopped()) {
            put_text(
                json_closing(regions > 0, name != nullptr ? name : "", error, regions, differing));
        }
        if (!stopped()) {
            flush();
        }
        if (write_error != 0) {
            fprintf(stderr, "bivisor: write error: %s\n", strerror(write_error));
            return LIST_TROUBLE;
        }
        if (gone) {
            return LIST_DIFFERENT;
        }
        if (error != 0) {
            return trouble(name, error);
        }
        return differ ? LIST_DIFFERENT : LIST_SAME;
    }
};

// Reads a stream to its end; 0, or the errno of a read error.
int read_to_end(int fd) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return 0;
        }
        if (n < 0 && errno != EINTR) {
            return errno;
        }
    }
}

// Where a side first failed to deliver: what the listing may vouch for
// lies before it.
struct side_ends {
    uint64_t failed = UINT64_MAX;
    int error = 0;
    size_t side = 0; // the side whose failure came first

    void add(size_t which, uint64_t end, int err) {
        if (end == STREAM_GOING || err == 0) {
            return;
        }
        if (end < failed) {
            failed = end;
            error = err;
            side = which;
        }
    }
};

// The listing along the alignment of the whole pair. The alignment reads
// both files where it needs to, so streams are copied first, as the viewer
// copies them.
int list_aligned(const std::vector<const char *> &names, bool json, bool parts) {
    const bool progress = isatty(STDERR_FILENO) != 0;
    const input a = open_input(names[0], progress);
    if (a.stream == nullptr) {
        return open_trouble(names[0], a);
    }
    const input b = open_second_input(names[1], a, strcmp(names[0], names[1]) == 0, progress);
    if (b.stream == nullptr) {
        fclose(a.stream);
        return open_trouble(names[1], b);
    }
    // The parts' reading, when asked, ends before the files are closed.
    std::optional<parts_reading> reading;
    const auto done = [&](int status) {
        reading.reset();
        fclose(a.stream);
        fclose(b.stream);
        return status;
    };
    signal(SIGPIPE, SIG_IGN);
    list_output out;
    out.json = json;
    const int fd_a = fileno(a.stream);
    const int fd_b = fileno(b.stream);
    if (same_input(a, b)) {
        if (json) {
            const uint64_t size = file_size_now(fd_a);
            const json_alignment whole{size > 0 ? 1U : 0U, 0, 0, 0};
            out.put_text(json_opening({names[0], true, size}, {names[1], true, size}, &whole));
        }
        return done(out.finish(names[0], 0));
    }
    if (parts) {
        out.parts = &reading.emplace(fd_a, fd_b);
    }
    const file_stamp stamp_a = stamp_of(fd_a);
    const file_stamp stamp_b = stamp_of(fd_b);
    task_result<named_alignment> aligned;
    try {
        aligned = align_and_name(fd_a, fd_b);
    } catch (const std::bad_alloc &) {
        return done(trouble(names[0], ENOMEM));
    }
    if (const int changed = changed_side(fd_a, stamp_a, fd_b, stamp_b); changed >= 0) {
        return done(changed_trouble(names[static_cast<size_t>(changed)]));
    }
    // The sizes the alignment found, which the stamps say still hold.
    const uint64_t size_a = stamp_a.size;
    const uint64_t size_b = stamp_b.size;
    const auto stretches = std::make_shared<const std::vector<stretch>>(
        alignment_stretches(aligned.value.pieces, size_a, size_b));
    const std::vector<named_block> &blocks = aligned.value.blocks;
    if (json) {
        // As "i" counts them: bytes named moved or copied are neither
        // inserted nor removed.
        json_alignment counts{aligned.value.pieces.size(), 0, 0, named_bytes(blocks)};
        for (const stretch &s : *stretches) {
            (s.kind == stretch_kind::b_only ? counts.inserted : counts.removed) +=
                s.kind == stretch_kind::paired ? 0 : s.length;
        }
        counts.inserted -= std::min(counts.inserted, counts.moved);
        counts.removed -= std::min(counts.removed, moved_away_bytes(blocks));
        out.put_text(json_opening({names[0], true, size_a}, {names[1], true, size_b}, &counts));
    }
    std::vector<piece>().swap(aligned.value.pieces); // the stretches say all the listing needs
    const std::vector<named_block> moved = moved_by_a(blocks);
    side_ends ends;
    pair_reader reader({fd_a, fd_b, pairing(stretches)}, SEARCH_CHUNK);
    const auto note_ends = [&] {
        ends = {};
        ends.add(0, reader.stop_position(false), reader.error_a);
        ends.add(1, reader.stop_position(true), reader.error_b);
    };
    // As without --align: what the positions before the first failing one
    // decide is printed.
    scan_regions(
        reader, 0, reader.end(),
        [&](const region &g, bool ended) {
            note_ends();
            if (!ended) {
                return g.start < ends.failed;
            }
            if (!surely_ended(g, ends.failed)) {
                return false;
            }
            const aligned_region r = region_sides(*stretches, g.start, g.last);
            bool going = true;
            for_each_named_part(r, blocks, moved, [&](const named_part &p) {
                going = going && out.put_aligned(p.region, p.kind, p.other);
            });
            return going;
        },
        [&](uint64_t, uint64_t) { return out.keep_going(); });
    note_ends();
    const int status = out.finish(names[ends.side], ends.error);
    // A file whose size or contents changed during the pass changed.
    const int changed = changed_side(fd_a, stamp_a, fd_b, stamp_b);
    return done(changed >= 0 && status != LIST_TROUBLE
                    ? changed_trouble(names[static_cast<size_t>(changed)])
                    : status);
}

} // namespace

int run_list(const std::vector<const char *> &names, bool align, bool json, bool parts) {
    if (names.size() != 2) {
        fputs(help_text().c_str(), stderr);
        return LIST_TROUBLE;
    }
    if (align) {
        return list_aligned(names, json, parts);
    }
    // Streams (pipes, character devices) are read as they come, never copied.
    const input a = open_input(names[0], false, false);
    if (a.stream == nullptr) {
        return trouble(names[0], a.error);
    }
    // A reader that has gone away ends the listing quietly: writes then fail.
    signal(SIGPIPE, SIG_IGN);
    list_output out;
    out.json = json;
    const auto open_document = [&](const input &in_a, const input &in_b) {
        if (json) {
            const auto file = [](const char *name, const input &in) {
                return json_file{name, !in.streamed,
                                 in.streamed ? 0 : file_size_now(fileno(in.stream))};
            };
            out.put_text(json_opening(file(names[0], in_a), file(names[1], in_b), nullptr));
        }
    };
    if (same_stream(names[0], a, names[1])) {
        // One stream against itself: the same, once it has been read to its end.
        open_document(a, a);
        const int error = read_to_end(fileno(a.stream));
        fclose(a.stream);
        return out.finish(names[0], error);
    }
    const input b = open_input(names[1], false, false);
    if (b.stream == nullptr) {
        fclose(a.stream);
        return trouble(names[1], b.error);
    }
    open_document(a, b);
    if (!a.streamed && !b.streamed && same_input(a, b)) {
        fclose(a.stream);
        fclose(b.stream);
        return out.finish(names[0], 0);
    }
    // Parts are read from the headers of files; a stream has none.
    std::optional<parts_reading> reading;
    if (parts) {
        out.parts = &reading.emplace(a.streamed ? -1 : fileno(a.stream),
                                     b.streamed ? -1 : fileno(b.stream));
    }
    side_ends ends;
    // Where each side ends, as far as is known when a region is told.
    uint64_t end_a = UINT64_MAX;
    uint64_t end_b = UINT64_MAX;
    // What the bytes before the first failing offset decide is printed; a
    // region they leave open, or one after it, is not sure and is not.
    const auto sink = [&](const region &g, bool ended) {
        if (!ended) {
            return g.start < ends.failed;
        }
        return surely_ended(g, ends.failed) && out.put(g, end_a, end_b);
    };
    const auto keep_going = [&](uint64_t, uint64_t) { return out.keep_going(); };
    if (a.streamed || b.streamed) {
        stream_pair pair{fileno(a.stream), fileno(b.stream)};
        // A file beside a stream is read the same way, from its start; its
        // size spares reading the tail that the stream does not reach.
        if (!a.streamed) {
            pair.size_a = file_size_now(pair.fd_a);
            lseek(pair.fd_a, 0, SEEK_SET);
        }
        if (!b.streamed) {
            pair.size_b = file_size_now(pair.fd_b);
            lseek(pair.fd_b, 0, SEEK_SET);
        }
        const auto note_ends = [&] {
            ends = {};
            ends.add(0, pair.end_a, pair.error_a);
            ends.add(1, pair.end_b, pair.error_b);
            end_a = std::min(pair.end_a, pair.size_a);
            end_b = std::min(pair.end_b, pair.size_b);
        };
        const region_sink told = [&](const region &g, bool ended) {
            note_ends();
            return sink(g, ended);
        };
        // Past a failure nothing is sure any more: the other stream, which
        // may never end, need not be read on.
        const task_progress going = [&](uint64_t p, uint64_t total) {
            note_ends();
            return p <= ends.failed && keep_going(p, total);
        };
        scan_stream_regions(pair, SEARCH_CHUNK, told, going);
        ends = {};
        ends.add(0, pair.end_a, pair.error_a);
        ends.add(1, pair.end_b, pair.error_b);
    } else {
        const file_stamp stamp_a = stamp_of(fileno(a.stream));
        const file_stamp stamp_b = stamp_of(fileno(b.stream));
        pair_reader reader({fileno(a.stream), fileno(b.stream), 0}, SEARCH_CHUNK);
        posix_fadvise(fileno(a.stream), 0, 0, POSIX_FADV_SEQUENTIAL);
        posix_fadvise(fileno(b.stream), 0, 0, POSIX_FADV_SEQUENTIAL);
        const auto note_ends = [&] {
            ends = {};
            ends.add(0, reader.stop_position(false), reader.error_a);
            ends.add(1, reader.stop_position(true), reader.error_b);
            end_a = reader.span_a.hi;
            end_b = reader.span_b.hi;
        };
        note_ends();
        const region_sink told = [&](const region &g, bool ended) {
            note_ends();
            return sink(g, ended);
        };
        scan_regions(reader, 0, reader.end(), told, keep_going);
        note_ends();
        // A file that delivered less than its size with no read error, or
        // whose size or contents changed during the pass, changed.
        int changed = changed_side(fileno(a.stream), stamp_a, fileno(b.stream), stamp_b);
        if (changed < 0 && reader.error_a == 0 && reader.span_a.hi < stamp_a.size) {
            changed = 0;
        }
        if (changed < 0 && reader.error_b == 0 && reader.span_b.hi < stamp_b.size) {
            changed = 1;
        }
        if (changed >= 0 && !out.stopped()) {
            out.finish(names[0], 0);
            reading.reset();
            fclose(a.stream);
            fclose(b.stream);
            return changed_trouble(names[static_cast<size_t>(changed)]);
        }
    }
    const int status = out.finish(names[ends.side], ends.error);
    reading.reset();
    fclose(a.stream);
    fclose(b.stream);
    return status;
}
