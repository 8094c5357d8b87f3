// Fuzz target: arbitrary bytes read as each format of parts (ELF, tar, zip,
// PNG, MBR and GPT) and through the reader that picks one. Whatever the
// bytes, reading ends, stays inside the file, and gives sorted parts that
// do not overlap.
#include "parts.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool ok) {
    if (!ok) {
        abort();
    }
}

void check_table(const parts_table &t, uint64_t size) {
    check(t.parts.size() <= PARTS_LIMIT && t.names.size() <= PART_NAME_BYTES);
    uint64_t end = 0;
    for (const file_part &p : t.parts) {
        check(p.offset >= end && p.length > 0 && p.length <= size - p.offset);
        check(uint64_t{p.name_at} + p.name_size <= t.names.size());
        end = p.offset + p.length;
        check(part_at(t, p.offset) == part_name(t, p));
        check(part_at(t, end - 1) == part_name(t, p));
    }
    check(!t.structured || part_at(t, size).size() > 0);
}

int bytes_file(const uint8_t *data, size_t size) {
    const int fd = memfd_create("parts", 0);
    check(fd >= 0);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        check(n > 0);
        done += static_cast<size_t>(n);
    }
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = bytes_file(data, size);
    using reader = bool (*)(byte_source &, parts_builder &, std::string &);
    for (const reader r :
         {read_elf_parts, read_tar_parts, read_zip_parts, read_png_parts, read_disk_parts}) {
        byte_source bytes{fd, size, {}, 0, 65536};
        parts_builder out;
        out.file_size = size;
        std::string kind;
        if (r(bytes, out, kind)) {
            check_table(out.finish(kind), size);
        }
    }
    check_table(read_parts(fd, size), size);
    close(fd);
    return 0;
}
