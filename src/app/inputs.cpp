// Opening the two inputs, with private copies of those that can be read only once.
#include "inputs.h"

#include "names.h"
#include "texts.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr size_t COPY_BUFFER = size_t{1} << 20;
constexpr auto COPY_GRACE = std::chrono::milliseconds(200);
constexpr auto COPY_PERIOD = std::chrono::milliseconds(100);

// Set while a progress line stands on standard error.
volatile sig_atomic_t progress_shown = 0;

// Ctrl-C (or another signal that ends the program) during a copy, which may
// never end on its own (/dev/zero): the progress line goes first, so that
// the shell's prompt starts on a clean line.
void clear_progress_and_end(int sig) {
    if (progress_shown != 0) {
        static const char CLEAR[] = "\r\033[K";
        const ssize_t ignored = write(STDERR_FILENO, CLEAR, sizeof CLEAR - 1);
        (void)ignored;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

constexpr int PROGRESS_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Shows on standard error how much of a long copy has been read, once it
// has taken longer than a moment; cleared when the copy is done or ended by a signal.
struct copy_progress {
    std::string name;
    bool enabled;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last = started;
    struct sigaction before[std::size(PROGRESS_SIGNALS)] = {};

    copy_progress(std::string shown_name, bool to_terminal)
        : name(std::move(shown_name)), enabled(to_terminal) {
        if (!enabled) {
            return;
        }
        struct sigaction clear {};
        clear.sa_handler = clear_progress_and_end;
        sigemptyset(&clear.sa_mask);
        for (size_t i = 0; i < std::size(PROGRESS_SIGNALS); ++i) {
            // A signal the program was started with ignored stays ignored.
            if (sigaction(PROGRESS_SIGNALS[i], nullptr, &before[i]) == 0 &&
                before[i].sa_handler != SIG_IGN) {
                sigaction(PROGRESS_SIGNALS[i], &clear, nullptr);
            }
        }
    }

    copy_progress(const copy_progress &) = delete;
    copy_progress &operator=(const copy_progress &) = delete;

    void update(uint64_t bytes) {
        const auto now = std::chrono::steady_clock::now();
        if (!enabled || now - started < COPY_GRACE || now - last < COPY_PERIOD) {
            return;
        }
        last = now;
        progress_shown = 1;
        fprintf(stderr, "\rReading %s: %s\033[K", name.c_str(), human_size(bytes).c_str());
        fflush(stderr);
    }

    ~copy_progress() {
        if (!enabled) {
            return;
        }
        for (size_t i = 0; i < std::size(PROGRESS_SIGNALS); ++i) {
            if (before[i].sa_handler != SIG_IGN) {
                sigaction(PROGRESS_SIGNALS[i], &before[i], nullptr);
            }
        }
        if (progress_shown != 0) {
            progress_shown = 0;
            fputs("\r\033[K", stderr);
            fflush(stderr);
        }
    }
};

// Writes all n bytes; false with errno set when the file refuses them.
bool write_all(int fd, const char *bytes, size_t n) {
    for (size_t done = 0; done < n;) {
        const ssize_t w = write(fd, bytes + done, n - done);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// Bytes free to an unprivileged writer on the file system of an open file,
// and its size; nothing when the file system does not say.
std::optional<disk_space> space_of(int fd) {
    struct statvfs info {};
    if (fstatvfs(fd, &info) != 0) {
        return std::nullopt;
    }
    const auto unit = static_cast<uint64_t>(info.f_frsize);
    return disk_space{static_cast<uint64_t>(info.f_bavail) * unit,
                      static_cast<uint64_t>(info.f_blocks) * unit};
}

// Copies an input to its end into a private temporary file and returns a
// stream on the copy; null with errno set on a read or write error, or when
// the copy would leave less than the reserve free (`stopped` then tells
// where). The copy is unlinked as soon as it exists, so it is gone however
// the program ends.
FILE *copy_to_temporary(int input_fd, const char *name, bool progress_to_terminal,
                        copy_stop &stopped) {
    const char *dir = getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/bivisor-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return nullptr;
    }
    unlink(path.c_str());
    copy_progress progress{display_name(name), progress_to_terminal};
    std::vector<char> buffer(COPY_BUFFER);
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = read(input_fd, buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n > 0) {
            const std::optional<disk_space> space = space_of(fd);
            if (space && !copy_leaves_room(*space, static_cast<uint64_t>(n))) {
                stopped = {true, total, space->free};
                close(fd);
                errno = EFBIG;
                return nullptr;
            }
        }
        if (n < 0 || !write_all(fd, buffer.data(), static_cast<size_t>(n))) {
            const int error = errno;
            close(fd);
            errno = error;
            return nullptr;
        }
        total += static_cast<uint64_t>(n);
        progress.update(total);
    }
    FILE *copy = fdopen(fd, "rb");
    if (copy == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return copy;
}

// A second stream of its own on a temporary copy.
FILE *reopen_copy(FILE *copy) {
    const std::string path = "/proc/self/fd/" + std::to_string(fileno(copy));
    return fopen(path.c_str(), "rb");
}

// Whether an input can be read at any offset and knows its size: regular
// files and block devices. A character device seeks, but its end says
// nothing (/dev/zero never ends, /dev/urandom neither): it is a stream. A
// regular file that reports no size may be one whose contents are made as it
// is read (as under /proc): it is a stream too, and a truly empty file costs
// nothing to read.
bool readable_in_place(int fd, const struct stat &info) {
    if (S_ISREG(info.st_mode)) {
        return info.st_size > 0 && lseek(fd, 0, SEEK_END) >= 0;
    }
    return S_ISBLK(info.st_mode);
}

input failed(int error) {
    input in;
    in.error = error;
    return in;
}

} // namespace

input open_input(const char *name, bool progress_to_terminal, bool copy_streams) {
    FILE *stream = nullptr;
    if (strcmp(name, "-") == 0) {
        const int fd = dup(STDIN_FILENO);
        stream = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    } else {
        stream = fopen(name, "rb");
    }
    if (stream == nullptr) {
        return failed(errno);
    }
    struct stat info;
    if (fstat(fileno(stream), &info) != 0) {
        const int error = errno;
        fclose(stream);
        return failed(error);
    }
    input in;
    in.device = info.st_dev;
    in.inode = info.st_ino;
    in.mode = info.st_mode;
    // A directory opens on Linux but holds no bytes to compare.
    if (S_ISDIR(info.st_mode)) {
        fclose(stream);
        in.error = EISDIR;
        return in;
    }
    if (readable_in_place(fileno(stream), info)) {
        in.stream = stream;
        return in;
    }
    if (!copy_streams) {
        in.stream = stream;
        in.streamed = true;
        return in;
    }
    in.stream = copy_to_temporary(fileno(stream), name, progress_to_terminal, in.stopped);
    in.error = in.stream == nullptr ? errno : 0;
    // A character device with no size that is not a terminal, which nothing
    // ended, may well never end (/dev/zero).
    in.endless_device = S_ISCHR(info.st_mode) && info.st_size == 0 && isatty(fileno(stream)) == 0;
    in.copied = in.stream != nullptr;
    in.copy_failed = in.stream == nullptr;
    fclose(stream);
    return in;
}

uint64_t copy_reserve(uint64_t file_system_size) {
    constexpr uint64_t GIB = uint64_t{1} << 30;
    return file_system_size < 10 * GIB ? file_system_size / 10 : GIB;
}

bool copy_leaves_room(const disk_space &space, uint64_t more) {
    return space.free >= more && space.free - more >= copy_reserve(space.size);
}

std::string copy_failure_text(const char *name, const input &in) {
    std::string text = "bivisor: " + display_name(name) + ": ";
    if (!in.stopped.too_long) {
        return text + strerror(in.error);
    }
    if (in.endless_device) {
        text += "an endless device? ";
    }
    return text + "a stream too long to copy (stopped at " + std::to_string(in.stopped.at) +
           " bytes, TMPDIR has " + std::to_string(in.stopped.free) + " bytes free)";
}

bool same_stream(const char *first_name, const input &first, const char *second_name) {
    if (!first.streamed) {
        return false;
    }
    if (strcmp(first_name, "-") == 0 && strcmp(second_name, "-") == 0) {
        return true;
    }
    // A character device opened again is a stream of its own (/dev/urandom
    // twice gives two different streams); a FIFO or a socket is not.
    if (!S_ISFIFO(first.mode) && !S_ISSOCK(first.mode)) {
        return false;
    }
    struct stat info;
    const bool known = strcmp(second_name, "-") == 0 ? fstat(STDIN_FILENO, &info) == 0
                                                     : stat(second_name, &info) == 0;
    return known && info.st_dev == first.device && info.st_ino == first.inode;
}

bool same_input(const input &a, const input &b) {
    return a.device == b.device && a.inode == b.inode;
}

input open_second_input(const char *name, const input &first, bool named_once,
                        bool progress_to_terminal) {
    if (first.copied) {
        // Look at what the name names without opening it: a FIFO opened a
        // second time would wait for a writer that never comes.
        struct stat info;
        const bool known =
            strcmp(name, "-") == 0 ? fstat(STDIN_FILENO, &info) == 0 : stat(name, &info) == 0;
        const bool same =
            named_once || (known && info.st_dev == first.device && info.st_ino == first.inode);
        if (same) {
            input in = first;
            in.stream = reopen_copy(first.stream);
            in.error = in.stream == nullptr ? errno : 0;
            return in;
        }
    }
    return open_input(name, progress_to_terminal);
}

uint64_t stream_size(FILE *stream) {
    if (fseeko(stream, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t end = ftello(stream);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

std::string human_size(uint64_t bytes) {
    if (bytes < 1024) {
        return count_text(bytes, "byte", "bytes");
    }
    static const char *const UNITS[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(UNITS)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
    return text;
}
