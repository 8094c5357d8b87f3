// A preloaded library that makes chosen reads and writes fail, for driving
// the program's handling of read errors end to end. Configured by
// BIVISOR_FAULTS, a list of faults separated by ';', each
//     PATH-PART:START:LENGTH:KIND
// that applies to every descriptor whose path contains PATH-PART:
//   eio     positioned reads of bytes in [START, START + LENGTH) fail with EIO
//           (a read that begins before START delivers the bytes up to it);
//           plain reads fail with EIO once START bytes have been read
//   short   positioned reads in that range deliver at most 7 bytes each
//   eintr   every other positioned read in that range fails with EINTR
//   enospc  writes fail with ENOSPC once START bytes have been written
//   slow    plain reads deliver at most LENGTH bytes each, after a pause of
//           START microseconds (an endless device made slow enough to watch)
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

struct fault {
    std::string path_part;
    uint64_t start;
    uint64_t length;
    std::string kind;
};

const std::vector<fault> &faults() {
    static const std::vector<fault> all = [] {
        std::vector<fault> list;
        const char *configured = getenv("BIVISOR_FAULTS");
        std::string rest = configured != nullptr ? configured : "";
        while (!rest.empty()) {
            const size_t end = rest.find(';');
            const std::string one = rest.substr(0, end);
            rest = end == std::string::npos ? "" : rest.substr(end + 1);
            const size_t c3 = one.rfind(':');
            const size_t c2 = one.rfind(':', c3 - 1);
            const size_t c1 = one.rfind(':', c2 - 1);
            if (c1 == std::string::npos || c2 == std::string::npos || c3 == std::string::npos) {
                continue;
            }
            list.push_back({one.substr(0, c1), strtoull(one.c_str() + c1 + 1, nullptr, 10),
                            strtoull(one.c_str() + c2 + 1, nullptr, 10), one.substr(c3 + 1)});
        }
        return list;
    }();
    return all;
}

std::string path_of(int fd) {
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

const fault *fault_for(int fd, const char *kind) {
    if (faults().empty()) {
        return nullptr;
    }
    const std::string path = path_of(fd);
    for (const fault &f : faults()) {
        if (f.kind == kind && path.find(f.path_part) != std::string::npos) {
            return &f;
        }
    }
    return nullptr;
}

template <typename F> F next_function(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using pread_function = ssize_t (*)(int, void *, size_t, off_t);
using read_function = ssize_t (*)(int, void *, size_t);
using write_function = ssize_t (*)(int, const void *, size_t);

ssize_t faulty_pread(pread_function real, int fd, void *buffer, size_t n, off_t offset) {
    const auto at = static_cast<uint64_t>(offset);
    if (const fault *f = fault_for(fd, "eio")) {
        if (at < f->start + f->length && at + n > f->start) {
            if (at >= f->start) {
                errno = EIO;
                return -1;
            }
            n = static_cast<size_t>(f->start - at);
        }
    }
    if (const fault *f = fault_for(fd, "short")) {
        if (at < f->start + f->length && at + n > f->start && n > 7) {
            n = 7;
        }
    }
    if (const fault *f = fault_for(fd, "eintr")) {
        static bool fail_next = true;
        if (at < f->start + f->length && at + n > f->start) {
            fail_next = !fail_next;
            if (!fail_next) {
                errno = EINTR;
                return -1;
            }
        }
    }
    return real(fd, buffer, n, offset);
}

// Bytes read and written so far through plain reads and writes, per descriptor.
uint64_t transferred[4096];

} // namespace

extern "C" {

ssize_t pread64(int fd, void *buffer, size_t n, off_t offset) {
    static const auto real = next_function<pread_function>("pread64");
    return faulty_pread(real, fd, buffer, n, offset);
}

ssize_t pread(int fd, void *buffer, size_t n, off_t offset) {
    static const auto real = next_function<pread_function>("pread");
    return faulty_pread(real, fd, buffer, n, offset);
}

ssize_t read(int fd, void *buffer, size_t n) {
    static const auto real = next_function<read_function>("read");
    if (fd >= 0 && fd < 4096) {
        if (const fault *f = fault_for(fd, "eio")) {
            if (transferred[fd] >= f->start) {
                errno = EIO;
                return -1;
            }
        }
        if (const fault *f = fault_for(fd, "slow")) {
            usleep(static_cast<useconds_t>(f->start));
            n = std::min<size_t>(n, f->length);
        }
        const ssize_t got = real(fd, buffer, n);
        transferred[fd] += got > 0 ? static_cast<uint64_t>(got) : 0;
        return got;
    }
    return real(fd, buffer, n);
}

ssize_t write(int fd, const void *buffer, size_t n) {
    static const auto real = next_function<write_function>("write");
    if (fd > 2 && fd < 4096) {
        if (const fault *f = fault_for(fd, "enospc")) {
            if (transferred[fd] >= f->start) {
                errno = ENOSPC;
                return -1;
            }
        }
        const ssize_t put = real(fd, buffer, n);
        transferred[fd] += put > 0 ? static_cast<uint64_t>(put) : 0;
        return put;
    }
    return real(fd, buffer, n);
}
}
