// Disk images: the MBR and its primary partitions by number, or a GPT (its
// protective MBR, both headers and both entry tables) and its partitions by
// number and name.
#include "parts.h"

#include <cstring>

namespace {

// GPT's entry tables hold at most this many bytes: room for far more than
// the 128 entries of every tool, far less than a hostile count could ask.
constexpr uint64_t GPT_TABLE_LIMIT = uint64_t{1} << 24;
// An entry holds at most this many bytes (every tool writes 128): one is
// read at a time, and a hostile size must not ask for gigabytes.
constexpr uint64_t GPT_ENTRY_LIMIT = 4096;

// A span of sectors in bytes; false when it overflows 64 bits.
bool sector_span(uint64_t first, uint64_t count, uint64_t sector, uint64_t &offset,
                 uint64_t &length) {
    if (count == 0 || first > UINT64_MAX / sector || count > UINT64_MAX / sector) {
        return false;
    }
    offset = first * sector;
    length = count * sector;
    return true;
}

// A GPT partition name: UTF-16LE up to its first NUL, as UTF-8.
std::string gpt_name(const uint8_t *p, size_t bytes) {
    std::string name;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        uint32_t c = static_cast<uint32_t>(p[i] | (p[i + 1] << 8));
        if (c == 0) {
            break;
        }
        if (c >= 0xd800 && c <= 0xdbff && i + 3 < bytes) {
            const uint32_t low = static_cast<uint32_t>(p[i + 2] | (p[i + 3] << 8));
            if (low >= 0xdc00 && low <= 0xdfff) {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
        }
        if (c >= 0xd800 && c <= 0xdfff) {
            c = '?';
        }
        if (c < 0x80) {
            name += static_cast<char>(c);
        } else if (c < 0x800) {
            name += static_cast<char>(0xc0 | (c >> 6));
            name += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            name += static_cast<char>(0xe0 | (c >> 12));
            name += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            name += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            name += static_cast<char>(0xf0 | (c >> 18));
            name += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            name += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            name += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return name;
}

struct gpt_header {
    uint64_t at = 0;      // byte offset of the header
    uint64_t entries = 0; // byte offset of its entry table
    uint64_t count = 0;
    uint64_t entry_size = 0;
    uint64_t backup_lba = 0;
};

// The GPT header at a sector; false when there is none that makes sense.
bool gpt_header_at(byte_source &bytes, uint64_t lba, uint64_t sector, gpt_header &h) {
    uint8_t b[92];
    if (lba > UINT64_MAX / sector || !bytes.read(lba * sector, b, sizeof b) ||
        memcmp(b, "EFI PART", 8) != 0) {
        return false;
    }
    const uint64_t header_size = little_endian(b + 12, 4);
    h.at = lba * sector;
    h.backup_lba = little_endian(b + 32, 8);
    const uint64_t entries_lba = little_endian(b + 72, 8);
    h.count = little_endian(b + 80, 4);
    h.entry_size = little_endian(b + 84, 4);
    return header_size >= 92 && header_size <= sector && h.entry_size >= 128 &&
           h.entry_size <= GPT_ENTRY_LIMIT && h.entry_size % 8 == 0 &&
           h.count <= GPT_TABLE_LIMIT / h.entry_size && entries_lba <= UINT64_MAX / sector &&
           (h.entries = entries_lba * sector, true);
}

// The GPT of a disk with sectors of `sector` bytes.
bool read_gpt(byte_source &bytes, parts_builder &out, std::string &kind, uint64_t sector) {
    gpt_header h;
    if (!gpt_header_at(bytes, 1, sector, h)) {
        return false;
    }
    out.add(0, 512, "protective MBR");
    out.add(h.at, sector, "GPT header");
    out.add(h.entries, h.count * h.entry_size, "GPT entries");
    uint64_t partitions = 0;
    std::vector<uint8_t> entry(static_cast<size_t>(h.entry_size));
    for (uint64_t i = 0; i < h.count; ++i) {
        // An entry past the file's end ends the table: the image is cut short.
        if (!bytes.read(h.entries + i * h.entry_size, entry.data(), entry.size())) {
            break;
        }
        const uint8_t zero[16] = {};
        if (memcmp(entry.data(), zero, 16) == 0) {
            continue;
        }
        ++partitions;
        const uint64_t first = little_endian(entry.data() + 32, 8);
        const uint64_t last = little_endian(entry.data() + 40, 8);
        uint64_t offset = 0;
        uint64_t length = 0;
        if (last < first || !sector_span(first, last - first + 1, sector, offset, length)) {
            continue;
        }
        std::string name = "partition " + std::to_string(i + 1);
        const std::string label = gpt_name(entry.data() + 56, 72);
        if (!label.empty()) {
            name += " (" + label + ")";
        }
        if (!out.add(offset, length, name)) {
            break;
        }
    }
    gpt_header backup;
    if (h.backup_lba != 1 && gpt_header_at(bytes, h.backup_lba, sector, backup)) {
        out.add(backup.entries, backup.count * backup.entry_size, "backup GPT entries");
        out.add(backup.at, sector, "backup GPT header");
    }
    kind = "GPT, " + count_text(partitions, "partition", "partitions");
    return true;
}

} // namespace

bool read_disk_parts(byte_source &bytes, parts_builder &out, std::string &kind) {
    uint8_t mbr[512];
    if (!bytes.read(0, mbr, sizeof mbr) || mbr[510] != 0x55 || mbr[511] != 0xaa) {
        return false;
    }
    bool any = false;
    bool protective = false;
    for (int i = 0; i < 4; ++i) {
        const uint8_t *e = mbr + 446 + 16 * i;
        if (e[0] != 0 && e[0] != 0x80) {
            return false; // boot code or a file system's boot sector, not a table
        }
        any = any || e[4] != 0;
        protective = protective || e[4] == 0xee;
    }
    if (!any) {
        return false;
    }
    if (protective) {
        return read_gpt(bytes, out, kind, 512) || read_gpt(bytes, out, kind, 4096);
    }
    out.add(0, 512, "MBR");
    uint64_t partitions = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t *e = mbr + 446 + 16 * i;
        if (e[4] == 0) {
            continue;
        }
        ++partitions;
        uint64_t offset = 0;
        uint64_t length = 0;
        if (sector_span(little_endian(e + 8, 4), little_endian(e + 12, 4), 512, offset, length)) {
            out.add(offset, length, "partition " + std::to_string(i + 1));
        }
    }
    kind = "MBR, " + count_text(partitions, "partition", "partitions");
    return true;
}
