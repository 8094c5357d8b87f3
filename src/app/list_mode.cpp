// The listing for scripts: one line per region of differences, with cmp's
// exit statuses, streamed as the regions are found.
#include "command_line.h"
#include "inputs.h"
#include "list_line.h"
#include "viewer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int LIST_SAME = 0;
constexpr int LIST_DIFFERENT = 1;
constexpr int LIST_TROUBLE = 2;

// How often, at most, lines found are pushed out when they come thick and
// fast; the first goes out at once, so that `| head -1` ends at once.
constexpr auto FLUSH_PERIOD = std::chrono::milliseconds(100);

int trouble(const char *name, int error) {
    fprintf(stderr, "bivisor: %s: %s\n", printable_name(name).c_str(), strerror(error));
    return LIST_TROUBLE;
}

} // namespace

int run_list(const std::vector<const char *> &names) {
    if (names.size() != 2) {
        fputs(help_text().c_str(), stderr);
        return LIST_TROUBLE;
    }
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
    if (same_input(a, b)) {
        fclose(a.stream);
        fclose(b.stream);
        return LIST_SAME;
    }
    // A reader that has gone away ends the listing quietly: writes then fail.
    signal(SIGPIPE, SIG_IGN);
    pair_reader reader({fileno(a.stream), fileno(b.stream), 0}, SEARCH_CHUNK);
    posix_fadvise(fileno(a.stream), 0, 0, POSIX_FADV_SEQUENTIAL);
    posix_fadvise(fileno(b.stream), 0, 0, POSIX_FADV_SEQUENTIAL);
    // A read error ends the listing: nothing found from then on is sure.
    const auto read_failed = [&] { return reader.error_a != 0 || reader.error_b != 0; };
    bool differ = false;
    bool output_closed = false;
    auto last_flush = std::chrono::steady_clock::now();
    const auto sink = [&](const region &g, bool ended) {
        if (read_failed()) {
            return false;
        }
        if (!ended) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        const bool flush = !differ || now - last_flush >= FLUSH_PERIOD;
        if (fputs(list_line(g).c_str(), stdout) == EOF || (flush && fflush(stdout) == EOF)) {
            output_closed = true;
        }
        if (flush) {
            last_flush = now;
        }
        differ = true;
        return !output_closed;
    };
    scan_regions(reader, 0, reader.end(), sink, [&](uint64_t) { return !read_failed(); });
    if (fflush(stdout) == EOF) {
        output_closed = true;
    }
    int status = differ ? LIST_DIFFERENT : LIST_SAME;
    if (!output_closed && read_failed()) {
        status = trouble(names[reader.error_a != 0 ? 0 : 1],
                         reader.error_a != 0 ? reader.error_a : reader.error_b);
    }
    fclose(a.stream);
    fclose(b.stream);
    return status;
}

std::string list_line(const region &r) {
    char line[64];
    snprintf(line, sizeof line, "0x%llx %llu\n", static_cast<unsigned long long>(r.start),
             static_cast<unsigned long long>(r.last - r.start + 1));
    return line;
}
