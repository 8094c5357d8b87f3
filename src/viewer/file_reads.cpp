// Positioned reads into aligned buffers, shared by everything that reads the files.
#include "viewer.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <unistd.h>

void aligned_free::operator()(uint8_t *p) const {
    free(p);
}

aligned_buffer make_aligned(size_t size) {
    void *p = nullptr;
    if (posix_memalign(&p, 4096, size) != 0) {
        throw std::bad_alloc();
    }
    return aligned_buffer(static_cast<uint8_t *>(p));
}

size_t pread_full(int fd, uint8_t *buffer, size_t n, uint64_t offset) {
    size_t got = 0;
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
            break; // the end of the file, or a read error, which counts the same
        }
        got += static_cast<size_t>(r);
    }
    return got;
}
