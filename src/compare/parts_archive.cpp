// Archives: tar members (ustar, GNU, pax) walked header by header, their
// data stepped over, never read; zip entries from the central directory,
// each checked against its local header. Every offset and size is checked
// against the file.
//
// The tar walk reads a block per header, so it costs little beside a scan
// of the whole file; a general archive reader spends thousands of
// instructions on each header (names converted through the locale, every
// attribute decoded) and made listing a tar of many members several times
// slower.
#include "parts.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- tar by hand -----------------------------------------------------------

namespace {

constexpr uint64_t TAR_BLOCK = 512;
// The longest pax record block or GNU long name read for a member's name;
// a longer one is stepped over and the header's own name stands.
constexpr uint64_t TAR_NAME_DATA = 65536;
// A member has a few headers of names and attributes before its own; a run
// of more is damage, not a walk through a whole file of them.
constexpr int TAR_EXTENSIONS_LIMIT = 16;

// A number field: octal digits between spaces and NULs, or base-256 when
// its first byte has the high bit (a negative one is damage). False when
// it is neither or does not fit in 64 bits.
bool tar_number(const uint8_t *field, size_t n, uint64_t &value) {
    value = 0;
    if ((field[0] & 0x80u) != 0) {
        if (field[0] == 0xff) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint8_t byte = i == 0 ? field[0] & 0x7fu : field[i];
            if (value >> 56 != 0) {
                return false;
            }
            value = (value << 8) | byte;
        }
        return true;
    }
    // At most 12 octal digits: 36 bits, no overflow.
    size_t i = 0;
    while (i < n && (field[i] == ' ' || field[i] == 0)) {
        ++i;
    }
    const size_t start = i;
    for (; i < n && static_cast<uint8_t>(field[i] - '0') < 8; ++i) {
        value = (value << 3) | static_cast<uint64_t>(field[i] - '0');
    }
    const bool digits = i > start;
    for (; i < n; ++i) {
        if (field[i] != ' ' && field[i] != 0) {
            return false;
        }
    }
    return digits || field[0] == 0 || field[0] == ' ';
}

// Whether a block is a header: its checksum (the sum of its bytes with the
// checksum's own field as spaces, unsigned or, as old writers made it,
// signed) is the one it holds.
bool tar_header(const uint8_t *h) {
    uint64_t stored = 0;
    if (!tar_number(h + 148, 8, stored)) {
        return false;
    }
    // Summed whole, then the field taken out and eight spaces put in: 16
    // bytes an instruction where SSE2 is, else eight at a time, four 16-bit
    // sums in a word (64 words of two bytes at most 255 each cannot carry
    // out of them).
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (size_t i = 0; i < TAR_BLOCK; i += 16) {
        sums = _mm_add_epi64(
            sums, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h + i)), zero));
    }
    auto sum = static_cast<uint32_t>(_mm_cvtsi128_si64(sums) +
                                     _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#else
    constexpr uint64_t EVEN = 0x00ff00ff00ff00ff;
    uint64_t lanes = 0;
    for (size_t i = 0; i < TAR_BLOCK; i += 8) {
        uint64_t w = 0;
        memcpy(&w, h + i, 8);
        lanes += (w & EVEN) + ((w >> 8) & EVEN);
    }
    auto sum = static_cast<uint32_t>((lanes & 0xffff) + ((lanes >> 16) & 0xffff) +
                                     ((lanes >> 32) & 0xffff) + (lanes >> 48));
#endif
    for (size_t i = 148; i < 156; ++i) {
        sum -= h[i];
    }
    sum += 8 * ' ';
    if (stored == sum) {
        return true;
    }
    int32_t signed_sum = 8 * ' ';
    for (size_t i = 0; i < TAR_BLOCK; ++i) {
        signed_sum += i >= 148 && i < 156 ? 0 : static_cast<int8_t>(h[i]);
    }
    return static_cast<int64_t>(stored) == signed_sum;
}

// Appends a NUL-ended field.
void append_text(std::string &to, const uint8_t *field, size_t n) {
    const auto *c = reinterpret_cast<const char *>(field);
    to.append(c, strnlen(c, n));
}

// The path in a pax record block ("LENGTH path=VALUE\n" among others), and
// its size; each left as it is when the block has none or is damaged.
void pax_records(std::string_view block, std::string &path, uint64_t &size) {
    while (!block.empty()) {
        size_t length = 0;
        size_t i = 0;
        for (; i < block.size() && block[i] >= '0' && block[i] <= '9' && length < block.size();
             ++i) {
            length = length * 10 + static_cast<size_t>(block[i] - '0');
        }
        if (i == 0 || i >= block.size() || block[i] != ' ' || length <= i + 1 ||
            length > block.size() || block[length - 1] != '\n') {
            return;
        }
        const std::string_view record = block.substr(i + 1, length - i - 2);
        const size_t equals = record.find('=');
        if (equals != std::string_view::npos) {
            const std::string_view key = record.substr(0, equals);
            const std::string_view value = record.substr(equals + 1);
            if (key == "path") {
                path = value;
            } else if (key == "size") {
                uint64_t v = 0;
                bool ok = !value.empty();
                for (const char c : value) {
                    ok = ok && c >= '0' && c <= '9' && v <= (UINT64_MAX - 9) / 10;
                    v = v * 10 + static_cast<uint64_t>(c - '0');
                }
                if (ok) {
                    size = v;
                }
            }
        }
        block.remove_prefix(length);
    }
}

} // namespace

bool read_tar_parts(byte_source &bytes, parts_builder &out, std::string &kind) {
    uint64_t members = 0;
    uint64_t at = 0;       // the next header
    uint64_t first = 0;    // the first header of the member being read (pax, long names)
    std::string long_path; // from a GNU long name or a pax block, for the next member
    uint64_t pax_size = UINT64_MAX;
    int extensions = 0; // headers of names and attributes before the member's own
    std::string block;
    std::string name; // the member's, and its header's, kept between members
    std::string header_name;
    for (;;) {
        const uint8_t *h = bytes.peek(at, TAR_BLOCK);
        if (h == nullptr) {
            break;
        }
        if (!tar_header(h)) {
            break; // the end (a block of zeros), or damage: the members before it stand
        }
        uint64_t size = 0;
        if (!tar_number(h + 124, 12, size)) {
            break;
        }
        const char type = static_cast<char>(h[156]);
        const uint64_t data = at + TAR_BLOCK;
        // Types without data of their own (links, devices, directories,
        // FIFOs) step over nothing whatever size they claim.
        if (type >= '2' && type <= '6') {
            size = 0;
        }
        const uint64_t left = bytes.size - data; // a whole block was read: data <= size
        if (type == 'L' || type == 'x' || type == 'X' || type == 'K' || type == 'g') {
            // A header for the member that follows: its name, or attributes.
            if (size > left || ++extensions > TAR_EXTENSIONS_LIMIT) {
                break;
            }
            if ((type == 'L' || type == 'x' || type == 'X') && size <= TAR_NAME_DATA) {
                block.resize(static_cast<size_t>(size));
                if (!bytes.read(data, block.data(), block.size())) {
                    break;
                }
                if (type == 'L') {
                    long_path = block.substr(0, strnlen(block.data(), block.size()));
                } else {
                    pax_records(block, long_path, pax_size);
                }
            }
            at = data + (size + TAR_BLOCK - 1) / TAR_BLOCK * TAR_BLOCK;
            continue;
        }
        if (pax_size != UINT64_MAX) {
            size = pax_size;
        }
        ++members;
        name = long_path;
        if (name.empty()) {
            // The POSIX prefix, when there is one, before the name.
            if (memcmp(h + 257, "ustar\0", 6) == 0 && h[345] != 0) {
                append_text(name, h + 345, 155);
                name += '/';
            }
            append_text(name, h, 100);
            if (name.empty()) {
                name = "member ";
                name += std::to_string(members);
            }
        }
        header_name = "header of ";
        header_name += name;
        // A member that finds the table full is not counted: the kind tells
        // how many members the parts hold.
        if (!out.add(first, data - first, header_name)) {
            --members;
            break;
        }
        // Data past the file's end is cut there, and ends the walk.
        if (!out.add(data, std::min(size, left), name) || size > left) {
            break;
        }
        at = data + (size + TAR_BLOCK - 1) / TAR_BLOCK * TAR_BLOCK; // size <= left: no wrap
        first = at;
        extensions = 0;
        long_path.clear();
        pax_size = UINT64_MAX;
        // Headers close together come in one read; far apart, one block each.
        bytes.window_limit = size < 4096 ? 65536 : TAR_BLOCK;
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
