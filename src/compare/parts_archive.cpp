// Archives: tar members (ustar, GNU, pax) read through libarchive, header
// by header, their data skipped, never read; zip entries from the central
// directory, each checked against its local header.
//
// libarchive tells where each tar header starts and, once it has read it,
// where the data starts; it reads pax and GNU long names itself. For zip it
// tells neither the local headers' nor the data's offsets, nor the
// compressed sizes, so the central directory is read here: a page of
// parsing, every offset and size checked against the file.
#include "parts.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unistd.h>

// ---- tar through libarchive ------------------------------------------------

namespace {

// How much one read of the tar brings: after a small member the next
// headers lie close, so one read brings many; after a large one, only a
// little, so that the data libarchive skips is not read.
constexpr size_t TAR_NEAR_READ = 65536;
constexpr size_t TAR_FAR_READ = 4096;
constexpr int64_t TAR_SMALL_MEMBER = 4096;

struct tar_input {
    byte_source *bytes;
    uint64_t at = 0;
    size_t read_size = TAR_NEAR_READ;
    std::vector<uint8_t> block; // room for TAR_NEAR_READ, taken at once
};

la_ssize_t tar_read(archive *, void *data, const void **buffer) {
    auto *in = static_cast<tar_input *>(data);
    const uint64_t left = in->bytes->size - in->at;
    const auto n = static_cast<size_t>(std::min<uint64_t>(in->read_size, left));
    if (n > 0 && !in->bytes->read(in->at, in->block.data(), n)) {
        return -1;
    }
    in->at += n;
    *buffer = in->block.data();
    return static_cast<la_ssize_t>(n);
}

la_int64_t tar_skip(archive *, void *data, la_int64_t request) {
    auto *in = static_cast<tar_input *>(data);
    const uint64_t left = in->bytes->size - in->at;
    const uint64_t n = request <= 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(request), left);
    in->at += n;
    return static_cast<la_int64_t>(n);
}

} // namespace

bool read_tar_parts(byte_source &bytes, parts_builder &out, std::string &kind) {
    // libarchive's own checks decide whether this is a tar at all; a first
    // block that is not a header answers at once.
    std::unique_ptr<archive, int (*)(archive *)> a(archive_read_new(), archive_read_free);
    if (!a) {
        return false;
    }
    // Reads go straight to the file, without the window: libarchive keeps
    // what it was given until it asks for more.
    byte_source direct{bytes.fd, bytes.size, {}, 0, 0, bytes.stop};
    tar_input in{&direct, 0, TAR_NEAR_READ, std::vector<uint8_t>(TAR_NEAR_READ)};
    archive_read_support_format_tar(a.get());
    archive_read_set_callback_data(a.get(), &in);
    archive_read_set_read_callback(a.get(), tar_read);
    archive_read_set_skip_callback(a.get(), tar_skip);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) {
        return false;
    }
    uint64_t members = 0;
    archive_entry *entry = nullptr;
    std::string name; // the member's, and its header's, kept between members
    std::string header_name;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            break; // the end, or damage: the members before it stand
        }
        const la_int64_t header = archive_read_header_position(a.get());
        const la_int64_t data = archive_filter_bytes(a.get(), 0);
        if (header < 0 || data < header) {
            break;
        }
        // The name as the archive holds it (a pax path in UTF-8 is given
        // in the locale's characters).
        const char *path = archive_entry_pathname(entry);
        if (r == ARCHIVE_WARN && (path == nullptr || *path == 0)) {
            // libarchive gives up on a run of more than a few dozen headers
            // of names and attributes and hands back a nameless member: that
            // is damage, not a walk through a whole file of them.
            break;
        }
        ++members;
        name.clear();
        if (path != nullptr && *path != 0) {
            name = path;
        } else {
            name = "member ";
            name += std::to_string(members);
        }
        header_name = "header of ";
        header_name += name;
        const auto h = static_cast<uint64_t>(header);
        const auto d = static_cast<uint64_t>(data);
        // The data's stored length: what the header gives (a part past the
        // file's end is cut there, and libarchive stops after it).
        const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        // A member that finds the table full is not counted: the kind
        // tells how many members the parts hold.
        if (!out.add(h, d - h, header_name)) {
            --members;
            break;
        }
        if (!out.add(d, size > 0 ? static_cast<uint64_t>(size) : 0, name)) {
            break;
        }
        in.read_size = size < TAR_SMALL_MEMBER ? TAR_NEAR_READ : TAR_FAR_READ;
    }
    if (members == 0) {
        return false;
    }
    kind = "tar, ";
    kind += count_text(members, "member", "members");
    return true;
}

// ---- zip by hand -----------------------------------------------------------

namespace {

constexpr uint64_t EOCD_BYTES = 22;
constexpr uint64_t EOCD_SEARCH = EOCD_BYTES + 65535; // the record and the longest comment

struct zip_directory {
    uint64_t eocd = 0;       // offset of the end of central directory record
    uint64_t eocd_bytes = 0; // with its comment
    uint64_t zip64 = 0;      // offset of the zip64 end record, when there is one
    uint64_t zip64_bytes = 0;
    uint64_t entries = 0;
    uint64_t cd = 0; // offset and size of the central directory
    uint64_t cd_size = 0;
};

// The last end of central directory record whose comment runs to the file's end.
bool find_directory(byte_source &bytes, zip_directory &z) {
    if (bytes.size < EOCD_BYTES) {
        return false;
    }
    const uint64_t from = bytes.size > EOCD_SEARCH ? bytes.size - EOCD_SEARCH : 0;
    std::vector<uint8_t> tail(static_cast<size_t>(bytes.size - from));
    if (!bytes.read(from, tail.data(), tail.size())) {
        return false;
    }
    for (size_t i = tail.size() - EOCD_BYTES + 1; i > 0; --i) {
        const uint8_t *e = tail.data() + i - 1;
        if (memcmp(e, "PK\5\6", 4) != 0 ||
            little_endian(e + 20, 2) != tail.size() - (i - 1) - EOCD_BYTES) {
            continue;
        }
        z.eocd = from + i - 1;
        z.eocd_bytes = bytes.size - z.eocd;
        z.entries = little_endian(e + 10, 2);
        z.cd_size = little_endian(e + 12, 4);
        z.cd = little_endian(e + 16, 4);
        if (z.entries == 0xffff || z.cd_size == 0xffffffff || z.cd == 0xffffffff) {
            // Zip64: the locator just before points at the larger record.
            uint8_t locator[20];
            uint8_t record[56];
            if (z.eocd < 20 || !bytes.read(z.eocd - 20, locator, 20) ||
                memcmp(locator, "PK\6\7", 4) != 0) {
                return false;
            }
            z.zip64 = little_endian(locator + 8, 8);
            if (!bytes.read(z.zip64, record, sizeof record) || memcmp(record, "PK\6\6", 4) != 0 ||
                z.zip64 >= z.eocd - 20) {
                return false;
            }
            z.zip64_bytes = z.eocd - z.zip64;
            z.entries = little_endian(record + 32, 8);
            z.cd_size = little_endian(record + 40, 8);
            z.cd = little_endian(record + 48, 8);
        }
        const uint64_t end = z.zip64 != 0 ? z.zip64 : z.eocd;
        return z.cd <= end && z.cd_size <= end - z.cd;
    }
    return false;
}

// A central directory entry's zip64 extra field replaces the values that
// are all ones, in this order.
void zip64_values(const uint8_t *extra, uint64_t extra_size, uint64_t &size, uint64_t &csize,
                  uint64_t &local) {
    for (uint64_t at = 0; at + 4 <= extra_size;) {
        const uint64_t id = little_endian(extra + at, 2);
        const uint64_t n = little_endian(extra + at + 2, 2);
        if (at + 4 + n > extra_size) {
            return;
        }
        if (id == 1) {
            const uint8_t *v = extra + at + 4;
            uint64_t left = n;
            for (uint64_t *field : {&size, &csize, &local}) {
                if (*field == 0xffffffff && left >= 8) {
                    *field = little_endian(v, 8);
                    v += 8;
                    left -= 8;
                }
            }
            return;
        }
        at += 4 + n;
    }
}

} // namespace

bool read_zip_parts(byte_source &bytes, parts_builder &out, std::string &kind) {
    uint8_t head[4];
    if (!bytes.read(0, head, 4) ||
        (memcmp(head, "PK\3\4", 4) != 0 && memcmp(head, "PK\5\6", 4) != 0)) {
        return false;
    }
    zip_directory z;
    if (!find_directory(bytes, z)) {
        return false;
    }
    // The directory is read in order through its own window; the local
    // headers through another, sized for how far apart they lie.
    byte_source local{bytes.fd, bytes.size, {}, 0, 1024, bytes.stop};
    uint64_t entries = 0;
    std::vector<uint8_t> fields(65535 * 2);
    for (uint64_t at = z.cd; entries < z.entries && z.cd + z.cd_size - at >= 46;) {
        uint8_t e[46];
        if (!bytes.read(at, e, 46) || memcmp(e, "PK\1\2", 4) != 0) {
            break; // the directory lies about its size or count: what was read stands
        }
        const uint64_t name_size = little_endian(e + 28, 2);
        const uint64_t extra_size = little_endian(e + 30, 2);
        const uint64_t entry_size = 46 + name_size + extra_size + little_endian(e + 32, 2);
        if (entry_size > z.cd + z.cd_size - at ||
            !bytes.read(at + 46, fields.data(), name_size + extra_size)) {
            break;
        }
        ++entries;
        const uint64_t flags = little_endian(e + 8, 2);
        uint64_t size = little_endian(e + 24, 4);
        uint64_t csize = little_endian(e + 20, 4);
        uint64_t offset = little_endian(e + 42, 4);
        zip64_values(fields.data() + name_size, extra_size, size, csize, offset);
        std::string name(reinterpret_cast<const char *>(fields.data()), name_size);
        if (name.empty()) {
            name = "entry ";
            name += std::to_string(entries);
        }
        at += entry_size;
        // Small entries lie close together: one read brings the local
        // headers of many; a large one's next header is far, so only a
        // small window is read around this one.
        local.window_limit = csize < 16384 ? 65536 : 1024;
        uint8_t l[30];
        if (!local.read(offset, l, 30) || memcmp(l, "PK\3\4", 4) != 0) {
            continue; // an entry whose local header is not where it says has no parts
        }
        const uint64_t data = offset + 30 + little_endian(l + 26, 2) + little_endian(l + 28, 2);
        uint64_t data_size = csize <= UINT64_MAX - data ? csize : UINT64_MAX - data;
        if ((flags & 8) != 0 && data + data_size <= bytes.size) {
            // The data descriptor after the data, with or without its mark,
            // zip64 or not: counted with the data.
            uint8_t d[4];
            const bool marked = local.read(data + data_size, d, 4) && memcmp(d, "PK\7\10", 4) == 0;
            data_size += (marked ? 4u : 0u) + (z.zip64 != 0 ? 20u : 12u);
        }
        if (!out.add(offset, data - offset, "header of " + name)) {
            --entries;
            break;
        }
        if (!out.add(data, data_size, name)) {
            break;
        }
    }
    if (entries == 0 && z.entries != 0) {
        return false;
    }
    out.add(z.cd, z.cd_size, "central directory");
    if (z.zip64 != 0) {
        out.add(z.zip64, z.zip64_bytes, "zip64 end of central directory");
    }
    out.add(z.eocd, z.eocd_bytes, "end of central directory");
    kind = "zip, " + count_text(entries, "entry", "entries");
    return true;
}
