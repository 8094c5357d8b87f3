// The listing for scripts: one line per region of differences, with cmp's
// exit statuses, streamed as the regions are found.
#include "alignment.h"
#include "command_line.h"
#include "inputs.h"
#include "list_line.h"
#include "names.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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
    fprintf(stderr, "bivisor: %s: %s\n", printable_name(name).c_str(), strerror(error));
    return LIST_TROUBLE;
}

// Whether standard output leads to a pipe or socket whose reader has gone,
// or a terminal that has: nothing written there would arrive.
bool reader_gone() {
    pollfd p{STDOUT_FILENO, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

// The listing's output: lines as regions end, and how writing went.
struct list_output {
    bool differ = false;
    bool held = false;   // lines written but not yet pushed out
    bool gone = false;   // the reader has gone away: stop quietly
    int write_error = 0; // errno of a write that failed otherwise
    steady::time_point last_flush = steady::now();
    steady::time_point last_look = last_flush;

    bool stopped() const {
        return gone || write_error != 0;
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

    // Writes a region's line; false when nothing more can be written.
    bool put(const region &g) {
        return put_line(list_line(g));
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

// Where a side first failed to deliver, and where the first side to come to
// its real end did: what the listing may vouch for lies before the one and
// stops at the other.
struct side_ends {
    uint64_t failed = UINT64_MAX;
    uint64_t natural = UINT64_MAX;
    int error = 0;
    size_t side = 0; // the side whose failure came first

    void add(size_t which, uint64_t end, int err) {
        if (end == STREAM_GOING) {
            return;
        }
        if (err == 0) {
            natural = std::min(natural, end);
        } else if (end < failed) {
            failed = end;
            error = err;
            side = which;
        }
    }
};

// The listing along the alignment of the whole pair. The alignment reads
// both files where it needs to, so streams are copied first, as the viewer
// copies them.
int list_aligned(const std::vector<const char *> &names) {
    const bool progress = isatty(STDERR_FILENO) != 0;
    const input a = open_input(names[0], progress);
    if (a.stream == nullptr) {
        return trouble(names[0], a.error);
    }
    const input b = open_second_input(names[1], a, strcmp(names[0], names[1]) == 0, progress);
    if (b.stream == nullptr) {
        fclose(a.stream);
        return trouble(names[1], b.error);
    }
    const auto done = [&](int status) {
        fclose(a.stream);
        fclose(b.stream);
        return status;
    };
    if (same_input(a, b)) {
        return done(LIST_SAME);
    }
    signal(SIGPIPE, SIG_IGN);
    const int fd_a = fileno(a.stream);
    const int fd_b = fileno(b.stream);
    task_result<std::vector<piece>> pieces;
    try {
        pieces = align_files(fd_a, fd_b);
    } catch (const std::bad_alloc &) {
        return done(trouble(names[0], ENOMEM));
    }
    const std::vector<stretch> stretches =
        alignment_stretches(pieces.value, file_size_now(fd_a), file_size_now(fd_b));
    std::vector<piece>().swap(pieces.value); // the stretches say all the listing needs
    list_output out;
    std::pair<int, int> error{0, 0};
    const task_outcome scan = scan_aligned_regions(
        {fd_a, fd_b}, stretches, 0, UINT64_MAX,
        [&](const aligned_region &r, uint64_t, uint64_t) {
            return out.put_line(aligned_list_line(r));
        },
        [&](uint64_t, uint64_t) { return out.keep_going(); }, SEARCH_CHUNK, &error);
    // A file that delivered less than its size without an error has shrunk.
    const int read_error =
        scan != task_outcome::failed ? 0 : (error.second != 0 ? error.second : EIO);
    return done(out.finish(names[static_cast<size_t>(error.first)], read_error));
}

} // namespace

int run_list(const std::vector<const char *> &names, bool align) {
    if (names.size() != 2) {
        fputs(help_text().c_str(), stderr);
        return LIST_TROUBLE;
    }
    if (align) {
        return list_aligned(names);
    }
    // Streams (pipes, character devices) are read as they come, never copied.
    const input a = open_input(names[0], false, false);
    if (a.stream == nullptr) {
        return trouble(names[0], a.error);
    }
    if (same_stream(names[0], a, names[1])) {
        // One stream against itself: the same, once it has been read to its end.
        const int error = read_to_end(fileno(a.stream));
        fclose(a.stream);
        return error != 0 ? trouble(names[0], error) : LIST_SAME;
    }
    const input b = open_input(names[1], false, false);
    if (b.stream == nullptr) {
        fclose(a.stream);
        return trouble(names[1], b.error);
    }
    if (!a.streamed && !b.streamed && same_input(a, b)) {
        fclose(a.stream);
        fclose(b.stream);
        return LIST_SAME;
    }
    // A reader that has gone away ends the listing quietly: writes then fail.
    signal(SIGPIPE, SIG_IGN);
    list_output out;
    side_ends ends;
    // What the bytes before the first failing offset decide is printed; a
    // region they leave open, or one after it, is not sure and is not.
    const auto sink = [&](const region &g, bool ended) {
        if (!ended) {
            return g.start < ends.failed;
        }
        return surely_ended(g, ends.failed, ends.natural) && out.put(g);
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
        const region_sink told = [&](const region &g, bool ended) {
            ends = {};
            ends.add(0, pair.end_a, pair.error_a);
            ends.add(1, pair.end_b, pair.error_b);
            return sink(g, ended);
        };
        scan_stream_regions(pair, SEARCH_CHUNK, told, keep_going);
        ends = {};
        ends.add(0, pair.end_a, pair.error_a);
        ends.add(1, pair.end_b, pair.error_b);
    } else {
        pair_reader reader({fileno(a.stream), fileno(b.stream), 0}, SEARCH_CHUNK);
        posix_fadvise(fileno(a.stream), 0, 0, POSIX_FADV_SEQUENTIAL);
        posix_fadvise(fileno(b.stream), 0, 0, POSIX_FADV_SEQUENTIAL);
        const auto note_ends = [&] {
            ends = {};
            ends.add(0, reader.span_a.hi, reader.error_a);
            ends.add(1, reader.span_b.hi, reader.error_b);
        };
        note_ends();
        const region_sink told = [&](const region &g, bool ended) {
            note_ends();
            return sink(g, ended);
        };
        scan_regions(reader, 0, reader.end(), told, keep_going);
        note_ends();
    }
    const int status = out.finish(names[ends.side], ends.error);
    fclose(a.stream);
    fclose(b.stream);
    return status;
}
