// Start-up: the command line, both input files and their sizes, then the viewer.
#include "viewer.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t COPY_BUFFER = size_t{1} << 20;

// Copies an input that cannot seek (a pipe, a FIFO, a terminal) to its end
// into a private temporary file and returns a stream on the copy; null on a
// read or write error. The copy is unlinked as soon as it exists, so it is
// gone however the program ends.
FILE *copy_to_temporary(FILE *input) {
    const char *dir = getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/bivisor-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return nullptr;
    }
    unlink(path.c_str());
    std::vector<char> buffer(COPY_BUFFER);
    for (;;) {
        const ssize_t n = read(fileno(input), buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            close(fd);
            return nullptr;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(fd, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno != EINTR) {
                close(fd);
                return nullptr;
            }
            done += w < 0 ? 0 : w;
        }
    }
    FILE *copy = fdopen(fd, "rb");
    if (copy == nullptr) {
        close(fd);
    }
    return copy;
}

// One opened input: its stream, and whether that is a temporary copy.
struct opened_input {
    FILE *stream = nullptr;
    bool copied = false;
};

// Opens a file for binary reading. A directory opens on Linux but holds no
// bytes to compare, so it is refused like a file that cannot be opened. An
// input that cannot seek is read to its end into a temporary copy, so that
// its true size is known and its bytes can be read at any offset.
opened_input open_input(const char *name) {
    FILE *stream = fopen(name, "rb");
    if (stream == nullptr) {
        return {};
    }
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        fclose(stream);
        return {};
    }
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode) || lseek(fileno(stream), 0, SEEK_END) >= 0) {
        return {stream, false};
    }
    FILE *copy = copy_to_temporary(stream);
    fclose(stream);
    return {copy, copy != nullptr};
}

// A second stream of its own on a temporary copy: the input itself could be
// read only once.
FILE *reopen_copy(FILE *copy) {
    const std::string path = "/proc/self/fd/" + std::to_string(fileno(copy));
    return fopen(path.c_str(), "rb");
}

// The stream's size: the position after seeking to its end.
uint64_t stream_size(FILE *stream) {
    if (fseeko(stream, 0, SEEK_END) != 0) {
        return 0;
    }
    const off_t end = ftello(stream);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        puts("bivisor v1.0.4\n");
        printf("%s%s", "Arguments missing.\n", "Usage:\n  bivisor file1 [file2]\n");
        return 1;
    }
    file_side side_a;
    file_side side_b;
    side_a.name = argv[1];
    side_b.name = argc >= 3 ? argv[2] : argv[1];

    const opened_input input_a = open_input(side_a.name);
    side_a.stream = input_a.stream;
    if (side_a.stream == nullptr) {
        printf("Failed to open file \"%s\".\n", side_a.name);
        return 1;
    }
    // Named once, the file is opened a second time: each side has its own
    // stream. An input that had to be copied is read once and both sides use the copy.
    const bool named_once = argc < 3;
    side_b.stream =
        named_once && input_a.copied ? reopen_copy(side_a.stream) : open_input(side_b.name).stream;
    if (side_b.stream == nullptr) {
        printf("Failed to open file \"%s\".\n", side_b.name);
        fclose(side_a.stream);
        return 1;
    }
    side_a.size = stream_size(side_a.stream);
    side_b.size = stream_size(side_b.stream);
    const uint64_t max_size = side_b.size < side_a.size ? side_a.size : side_b.size;

    const int status = run_viewer(side_a, side_b, max_size);
    fclose(side_a.stream);
    fclose(side_b.stream);
    return status;
}
