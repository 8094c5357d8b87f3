// The parts table: reading a file's structure through the format readers,
// finding the part at an offset, and writing part names for scripts.
#include "parts.h"

#include "names.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// Whether bytes[i..] open a UTF-8 character other than a C1 control; its
// length then, else 0.
size_t utf8_character(std::string_view s, size_t i) {
    const auto c = static_cast<uint8_t>(s[i]);
    size_t n = 0;
    uint32_t value = 0;
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
        value = c & 0x1fu;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        value = c & 0x0fu;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        value = c & 0x07u;
    } else {
        return 0;
    }
    if (i + n > s.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        const auto d = static_cast<uint8_t>(s[i + k]);
        if ((d & 0xc0u) != 0x80u) {
            return 0;
        }
        value = (value << 6) | (d & 0x3fu);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[n] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff) ||
        (value >= 0x80 && value <= 0x9f)) {
        return 0;
    }
    return n;
}

// Reads n bytes at offset, through short reads; false on an error or an
// early end.
bool read_whole(int fd, uint8_t *to, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, to + done, n - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

uint64_t little_endian(const uint8_t *p, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i > 0; --i) {
        v = (v << 8) | p[i - 1];
    }
    return v;
}

uint64_t big_endian(const uint8_t *p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

bool byte_source::read(uint64_t offset, void *out, size_t n) {
    if (offset > size || n > size - offset ||
        (stop != nullptr && stop->load(std::memory_order_relaxed))) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    if (n > window_limit / 2 && !(offset >= window_at && offset - window_at <= window.size() &&
                                  n <= window.size() - (offset - window_at))) {
        // Too large for the window: read straight into the caller's bytes.
        return read_whole(fd, static_cast<uint8_t *>(out), n, offset);
    }
    const uint8_t *p = peek(offset, n);
    if (p == nullptr) {
        return false;
    }
    memcpy(out, p, n);
    return true;
}

const uint8_t *byte_source::peek(uint64_t offset, size_t n) {
    if (offset >= window_at && offset - window_at <= window.size() &&
        n <= window.size() - (offset - window_at) &&
        (stop == nullptr || !stop->load(std::memory_order_relaxed))) {
        return window.data() + (offset - window_at);
    }
    if (offset > size || n > size - offset ||
        (stop != nullptr && stop->load(std::memory_order_relaxed))) {
        return nullptr;
    }
    window.resize(
        static_cast<size_t>(std::min<uint64_t>(std::max(window_limit, n), size - offset)));
    if (!read_whole(fd, window.data(), window.size(), offset)) {
        window.clear();
        return nullptr;
    }
    window_at = offset;
    return window.data();
}

bool parts_builder::add(uint64_t offset, uint64_t length, std::string_view name) {
    if (table.cut) {
        return false;
    }
    if (length == 0 || offset >= file_size) {
        return true;
    }
    name = name.substr(0, PART_NAME_LIMIT);
    if (table.parts.capacity() == 0) {
        // Room for the bound at once: memory only counts where it is
        // written, and growing would copy the table again and again.
        table.parts.reserve(PARTS_LIMIT);
        table.names.reserve(PART_NAME_BYTES);
    }
    if (table.parts.size() >= PARTS_LIMIT || table.names.size() + name.size() > PART_NAME_BYTES) {
        table.cut = true;
        return false;
    }
    const uint64_t room = file_size - offset;
    table.parts.push_back({offset, std::min(length, room),
                           static_cast<uint32_t>(table.names.size()),
                           static_cast<uint32_t>(name.size())});
    table.names += name;
    return true;
}

parts_table parts_builder::finish(std::string kind) {
    std::vector<file_part> &parts = table.parts;
    const auto before = [](const file_part &x, const file_part &y) { return x.offset < y.offset; };
    // Most readers find their parts in order already.
    if (!std::is_sorted(parts.begin(), parts.end(), before)) {
        std::stable_sort(parts.begin(), parts.end(), before);
    }
    // A part that starts inside the one before keeps only what lies after
    // it; the parts kept move down in place.
    size_t kept = 0;
    uint64_t end = 0;
    for (file_part p : parts) {
        const uint64_t p_end = p.offset + p.length; // within the file: cannot wrap
        if (p_end <= end) {
            continue;
        }
        if (p.offset < end) {
            p.length = p_end - end;
            p.offset = end;
        }
        parts[kept++] = p;
        end = p_end;
    }
    parts.resize(kept);
    // A table far from its bound gives the rest of the room back.
    if (parts.size() < PARTS_LIMIT / 2) {
        parts.shrink_to_fit();
    }
    if (table.names.size() < PART_NAME_BYTES / 2) {
        table.names.shrink_to_fit();
    }
    table.structured = true;
    table.kind = std::move(kind);
    if (table.cut) {
        table.kind += ", cut at ";
        table.kind += std::to_string(table.parts.size());
        table.kind += " parts";
    }
    return std::move(table);
}

std::string_view part_name(const parts_table &table, const file_part &p) {
    return std::string_view(table.names).substr(p.name_at, p.name_size);
}

const file_part *part_holding(const parts_table &table, uint64_t offset) {
    const auto after =
        std::upper_bound(table.parts.begin(), table.parts.end(), offset,
                         [](uint64_t o, const file_part &p) { return o < p.offset; });
    if (after != table.parts.begin()) {
        const file_part &p = *(after - 1);
        if (offset - p.offset < p.length) {
            return &p;
        }
    }
    return nullptr;
}

std::string_view part_at(const parts_table &table, uint64_t offset) {
    if (!table.structured) {
        return {};
    }
    const file_part *p = part_holding(table, offset);
    return p != nullptr ? part_name(table, *p) : "outside any part";
}

parts_table read_parts(int fd, uint64_t size, const std::atomic<bool> *stop) {
    using reader = bool (*)(byte_source &, parts_builder &, std::string &);
    // The formats with a mark of their own at the start come first; the
    // disk tables, whose mark is two bytes, last.
    const reader readers[] = {read_elf_parts, read_png_parts, read_zip_parts, read_tar_parts,
                              read_disk_parts};
    for (const reader r : readers) {
        byte_source bytes{fd, size, {}, 0, 65536, stop};
        parts_builder out;
        out.file_size = size;
        std::string kind;
        try {
            if (r(bytes, out, kind)) {
                return out.finish(kind);
            }
        } catch (const std::bad_alloc &) {
            // Too large to keep: as if unread.
        }
    }
    return {};
}

std::string list_part_name(std::string_view name) {
    if (name.empty()) {
        return "-";
    }
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<uint8_t>(name[i]);
        if (c > 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (const size_t n = c >= 0x80 ? utf8_character(name, i) : 0; n > 0) {
            out.append(name.substr(i, n));
            i += n;
            continue;
        }
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            const char *digits = "0123456789abcdef";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        }
        ++i;
    }
    return out;
}

std::string list_part_at(const parts_table &table, uint64_t offset) {
    const file_part *p = part_holding(table, offset);
    return p != nullptr ? list_part_name(part_name(table, *p)) : "-";
}

std::string shown_part_at(const parts_table &table, uint64_t offset, uint64_t size) {
    if (offset >= size) {
        return {};
    }
    return display_name(part_at(table, offset));
}

uint64_t shifted_offset(uint64_t offset, int64_t shift) {
    if (offset == UINT64_MAX) {
        return UINT64_MAX;
    }
    const uint64_t magnitude =
        shift < 0 ? 0 - static_cast<uint64_t>(shift) : static_cast<uint64_t>(shift);
    if (shift >= 0) {
        return offset <= UINT64_MAX - magnitude ? offset + magnitude : UINT64_MAX;
    }
    return offset >= magnitude ? offset - magnitude : UINT64_MAX;
}

std::string part_suffix(const parts_table &a, uint64_t offset_a, uint64_t size_a,
                        const parts_table &b, uint64_t offset_b, uint64_t size_b, int columns) {
    const std::string name_a = shown_part_at(a, offset_a, size_a);
    const std::string name_b = shown_part_at(b, offset_b, size_b);
    // One name: the same on both sides, or only one side has a part there.
    std::string words;
    std::string only;
    if (name_a.empty() && name_b.empty()) {
        return {};
    } else if (name_b.empty() || name_a == name_b) {
        words = " in ";
        only = name_a;
    } else if (name_a.empty()) {
        words = " in B ";
        only = name_b;
    }
    if (!only.empty()) {
        const int room = columns - static_cast<int>(words.size());
        return room > 0 ? words + cut_to_columns(only, room) : std::string();
    }
    int room = columns - static_cast<int>(std::string_view(" in A , B ").size());
    if (room < 2) {
        return {};
    }
    // Each name has half the room, and a short one leaves the rest to the
    // other (a name's bytes are at least its columns).
    const std::string shown_a =
        cut_to_columns(name_a, std::max(room / 2, room - static_cast<int>(name_b.size())));
    room -= static_cast<int>(shown_a.size());
    return " in A " + shown_a + ", B " + cut_to_columns(name_b, room);
}
