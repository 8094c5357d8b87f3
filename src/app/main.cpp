// Start-up: the command line, both input files and their sizes, then the viewer.
#include "viewer.h"

#include <sys/stat.h>

namespace {

// Opens a file for binary reading; a directory opens on Linux but holds no
// bytes to compare, so it is refused like a file that cannot be opened.
FILE *open_input(const char *name) {
    FILE *stream = fopen(name, "rb");
    if (stream == nullptr) {
        return nullptr;
    }
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        fclose(stream);
        return nullptr;
    }
    return stream;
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

    side_a.stream = open_input(side_a.name);
    if (side_a.stream == nullptr) {
        printf("Failed to open file \"%s\".\n", side_a.name);
        return 1;
    }
    // Named once, the file is opened a second time: each side has its own stream.
    side_b.stream = open_input(side_b.name);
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
