// `--patch`: a patch that turns A into B, made from the whole-pair alignment
// (IPS, which can only overwrite, from the bytes at the same offsets), written
// to standard output or to a file that appears under its name only once complete.
#include "command_line.h"
#include "inputs.h"
#include "named_blocks.h"
#include "names.h"
#include "patch_formats.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int PATCH_WRITTEN = 0;
constexpr int PATCH_TROUBLE = 2;

constexpr auto PROGRESS_GRACE = std::chrono::milliseconds(500);
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(100);

// The temporary file being written, removed should a signal end the program
// before it is complete (a fixed buffer: a signal handler may not allocate).
char temporary_path[4096];
volatile sig_atomic_t temporary_exists = 0;
// Set while a progress line stands on standard error.
volatile sig_atomic_t patch_progress_shown = 0;

void remove_temporary_and_end(int sig) {
    if (temporary_exists != 0) {
        unlink(temporary_path);
    }
    if (patch_progress_shown != 0) {
        static const char CLEAR[] = "\r\033[K";
        const ssize_t ignored = write(STDERR_FILENO, CLEAR, sizeof CLEAR - 1);
        (void)ignored;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

int trouble(const char *what, int error) {
    fprintf(stderr, "bivisor: %s: %s\n", display_name(what).c_str(), strerror(error));
    return PATCH_TROUBLE;
}

// Shows how far a long run has come on standard error, when that is a
// terminal and the run has taken more than a moment.
struct patch_progress {
    bool enabled = isatty(STDERR_FILENO) != 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last = started;

    void show(const char *stage, uint64_t done, uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (!enabled || now - started < PROGRESS_GRACE || now - last < PROGRESS_PERIOD) {
            return;
        }
        last = now;
        patch_progress_shown = 1;
        const uint64_t percent = total == 0 ? 0 : std::min<uint64_t>(100, done / (total / 100 + 1));
        fprintf(stderr, "\rMaking the patch: %s %2u%%\033[K", stage,
                static_cast<unsigned>(percent));
        fflush(stderr);
    }

    void clear() {
        if (patch_progress_shown != 0) {
            patch_progress_shown = 0;
            fputs("\r\033[K", stderr);
            fflush(stderr);
        }
    }
};

// Where the patch goes: standard output, or a temporary file beside the
// name given that is renamed to it once complete.
struct patch_output {
    const char *final_name = nullptr;
    int fd = STDOUT_FILENO;
    int error = 0; // errno of the first write that failed

    // Opens the temporary file; false with errno set.
    bool open() {
        if (final_name == nullptr) {
            return true;
        }
        const std::string path = std::string(final_name) + ".XXXXXX";
        if (path.size() >= sizeof temporary_path) {
            errno = ENAMETOOLONG;
            return false;
        }
        memcpy(temporary_path, path.c_str(), path.size() + 1);
        struct sigaction remove {};
        remove.sa_handler = remove_temporary_and_end;
        sigemptyset(&remove.sa_mask);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            struct sigaction before {};
            if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
                sigaction(sig, &remove, nullptr);
            }
        }
        fd = mkstemp(temporary_path);
        if (fd < 0) {
            return false;
        }
        temporary_exists = 1;
        // mkstemp makes the file private; a patch is an ordinary file.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        return true;
    }

    bool write(const uint8_t *bytes, size_t n) {
        for (size_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, bytes + done, n - done);
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                return false;
            }
            done += static_cast<size_t>(w);
        }
        return true;
    }

    // Puts a complete patch under its name; false with errno set.
    bool complete() {
        if (final_name == nullptr) {
            return true;
        }
        const bool ok = close(fd) == 0 && rename(temporary_path, final_name) == 0;
        const int saved = errno;
        if (ok) {
            temporary_exists = 0;
        } else {
            discard();
        }
        errno = saved;
        return ok;
    }

    // Removes a patch that is not complete.
    void discard() {
        if (final_name != nullptr && temporary_exists != 0) {
            close(fd);
            unlink(temporary_path);
            temporary_exists = 0;
        }
    }
};

// Feeds the writer the edit script of the bytes at the same offsets: B's
// differing bytes where they stand (what IPS can say).
bool fixed_edits(patch_writer &w, patch_progress &progress) {
    pair_reader reader({w.fd_a, w.fd_b, 0}, SEARCH_CHUNK);
    uint64_t next = 0;
    bool ok = true;
    const region_sink sink = [&](const region &g, bool ended) {
        if (!ended) {
            return true;
        }
        const uint64_t end = std::min(g.last + 1, w.size_b);
        if (g.start < end) {
            ok = patch_step(w, {true, next, g.start - next}) &&
                 patch_step(w, {false, g.start, end - g.start});
            next = end;
        }
        return ok;
    };
    const task_outcome scan =
        scan_regions(reader, 0, w.size_b, sink, [&](uint64_t done, uint64_t total) {
            progress.show("comparing", done, total);
            return true;
        });
    if (scan == task_outcome::failed && w.read_error == 0) {
        w.read_side = reader.error_a != 0 ? 0 : 1;
        w.read_error =
            reader.error_a != 0 ? reader.error_a : (reader.error_b != 0 ? reader.error_b : EIO);
    }
    return ok && scan == task_outcome::finished && patch_step(w, {true, next, w.size_b - next});
}

// Feeds the writer the edit script of the whole-pair alignment.
bool aligned_edits(patch_writer &w, patch_progress &progress) {
    task_result<named_alignment> pieces =
        align_and_name(w.fd_a, w.fd_b, [&](uint64_t done, uint64_t total) {
            progress.show("aligning", done, total);
            return true;
        });
    if (pieces.outcome != task_outcome::finished) {
        w.read_error = EIO;
        return false;
    }
    const auto stretches = std::make_shared<const std::vector<stretch>>(
        alignment_stretches(pieces.value.pieces, w.size_a, w.size_b));
    std::vector<piece>().swap(pieces.value.pieces);
    // BPS ends with both files' checksums: they are made beside the walk
    // along the alignment, which reads the same bytes, rather than after it.
    int crc_errors[2] = {0, 0};
    std::thread checksums;
    if (w.format == patch_format::bps) {
        checksums = std::thread([&] {
            crc_errors[0] = file_crc32(w.fd_a, w.size_a, w.crc_a);
            crc_errors[1] = crc_errors[0] != 0 ? 0 : file_crc32(w.fd_b, w.size_b, w.crc_b);
        });
    }
    // Joined on every way out, an exception's too.
    struct joined {
        std::thread &thread;
        ~joined() {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } join_checksums{checksums};
    const auto checksums_made = [&] {
        if (!checksums.joinable()) {
            return true;
        }
        checksums.join();
        for (int side = 0; side < 2; ++side) {
            if (crc_errors[side] != 0 && w.read_error == 0) {
                w.read_error = crc_errors[side];
                w.read_side = side;
            }
        }
        w.checksums_given = w.read_error == 0;
        return w.checksums_given;
    };
    uint64_t a_next = 0;
    uint64_t b_next = 0;
    std::vector<edit_step> steps;
    std::vector<edit_step> split;
    // Blocks of B known to stand elsewhere in A, which become copies: the
    // moved and copied blocks the alignment named (in B's order, apart).
    std::vector<source_block> blocks;
    for (const named_block &k : pieces.value.blocks) {
        blocks.push_back({k.a, k.b, k.length});
    }
    size_t next_block = 0;
    bool ok = true;
    const auto feed = [&](const aligned_region &r) {
        steps.clear();
        edits_before(r, a_next, b_next, steps);
        for (const edit_step &s : steps) {
            split.clear();
            if (s.copy) {
                split.push_back(s);
            } else {
                add_with_blocks(s, blocks, next_block, split);
            }
            for (const edit_step &t : split) {
                ok = ok && patch_step(w, t);
            }
        }
        return ok;
    };
    // The one region scan over the alignment's positions, each region fed as
    // each side's bytes; nothing more once a side has failed to deliver.
    pair_reader reader({w.fd_a, w.fd_b, pairing(stretches)}, SEARCH_CHUNK);
    const auto read_failed = [&] { return reader.error_a != 0 || reader.error_b != 0; };
    const task_outcome scan = scan_regions(
        reader, 0, reader.end(),
        [&](const region &g, bool ended) {
            return !read_failed() && (!ended || feed(region_sides(*stretches, g.start, g.last)));
        },
        [&](uint64_t done, uint64_t total) {
            progress.show("writing", done, total);
            return true;
        });
    if (read_failed() && w.read_error == 0) {
        w.read_side = reader.error_a != 0 ? 0 : 1;
        w.read_error = reader.error_a != 0 ? reader.error_a : reader.error_b;
    }
    const bool fed =
        ok && !read_failed() && scan != task_outcome::cancelled && feed({w.size_a, 0, w.size_b, 0});
    return checksums_made() && fed;
}

} // namespace

int run_patch(const char *format_name, const std::vector<const char *> &names,
              const char *output_name) {
    patch_format format{};
    if (format_name == nullptr || !parse_patch_format(format_name, format)) {
        fprintf(stderr, "bivisor: --patch takes a format: vcdiff, bps or ips\n%s",
                usage_text().c_str());
        return PATCH_TROUBLE;
    }
    if (names.size() != 2) {
        fputs(usage_text().c_str(), stderr);
        return PATCH_TROUBLE;
    }
    if (output_name == nullptr && isatty(STDOUT_FILENO) != 0) {
        fputs("bivisor: a patch is not for a terminal: redirect it or give -o FILE\n", stderr);
        return PATCH_TROUBLE;
    }
    // The alignment reads both files where it needs to: streams are copied first.
    const bool to_terminal = isatty(STDERR_FILENO) != 0;
    const input a = open_input(names[0], to_terminal);
    if (a.stream == nullptr) {
        return trouble(names[0], a.error);
    }
    const input b = open_second_input(names[1], a, strcmp(names[0], names[1]) == 0, to_terminal);
    if (b.stream == nullptr) {
        fclose(a.stream);
        return trouble(names[1], b.error);
    }
    patch_output out;
    out.final_name = output_name;
    patch_writer w;
    w.format = format;
    w.fd_a = fileno(a.stream);
    w.fd_b = fileno(b.stream);
    w.size_a = file_size_now(w.fd_a);
    w.size_b = file_size_now(w.fd_b);
    const auto done = [&](int status) {
        fclose(a.stream);
        fclose(b.stream);
        return status;
    };
    const std::string refusal = patch_refusal(format, w.size_a, w.size_b);
    if (!refusal.empty()) {
        fprintf(stderr, "bivisor: %s\n", refusal.c_str());
        return done(PATCH_TROUBLE);
    }
    signal(SIGPIPE, SIG_IGN);
    if (!out.open()) {
        return done(trouble(output_name, errno));
    }
    w.sink = [&](const uint8_t *bytes, size_t n) { return out.write(bytes, n); };
    patch_progress progress;
    bool ok = false;
    try {
        ok =
            patch_begin(w) &&
            (format == patch_format::ips ? fixed_edits(w, progress) : aligned_edits(w, progress)) &&
            patch_end(w);
    } catch (const std::bad_alloc &) {
        w.read_error = ENOMEM;
    }
    progress.clear();
    if (!ok) {
        out.discard();
        if (out.error != 0) {
            // A reader that went away has all it wanted; anything else is worth saying.
            return done(
                out.error == EPIPE
                    ? PATCH_TROUBLE
                    : trouble(output_name != nullptr ? output_name : "write error", out.error));
        }
        return done(trouble(names[static_cast<size_t>(w.read_side)],
                            w.read_error != 0 ? w.read_error : EIO));
    }
    if (!out.complete()) {
        return done(trouble(output_name, errno));
    }
    return done(PATCH_WRITTEN);
}
