// The parts of a file read from its own structure (ELF sections, tar and zip
// members, PNG chunks, MBR and GPT partitions), so that an offset can be
// named by the part it lies in. Read once from the headers; a file that is
// none of these, or whose structure is damaged, has no parts.
#pragma once

#include "texts.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// At most this many parts are kept per file, and at most PART_NAME_BYTES of
// their names: a file with more is cut there (its kind says so), so that a
// million members cost no more than a few MiB.
constexpr size_t PARTS_LIMIT = 100000;
constexpr size_t PART_NAME_BYTES = size_t{2} << 20;
// A longer name is cut to this many bytes.
constexpr size_t PART_NAME_LIMIT = 255;

// One part: a span of the file and where its name lies in the table's names.
struct file_part {
    uint64_t offset = 0;
    uint64_t length = 0; // at least 1
    uint32_t name_at = 0;
    uint32_t name_size = 0;
};

// A file's parts, sorted by offset and never overlapping.
struct parts_table {
    bool structured = false;                // some structure was read
    std::string kind = "no structure read"; // "ELF 64-bit x86-64, 31 sections", "tar, 8 members"
    std::vector<file_part> parts;
    std::string names; // every part's name, one after another
    bool cut = false;  // more parts than PARTS_LIMIT (or their names) hold
};

// The name of one part of the table.
std::string_view part_name(const parts_table &table, const file_part &p);

// The part that holds `offset`; nullptr when none does.
const file_part *part_holding(const parts_table &table, uint64_t offset);

// The name of the part that holds `offset`: "outside any part" for a byte of
// a structured file outside every part (or past its parts' end); empty when
// the file has no structure.
std::string_view part_at(const parts_table &table, uint64_t offset);

// The parts of the file open as `fd`, `size` bytes long, read through pread
// without moving the file's position. Never fails: unknown or damaged
// structure gives a table with no parts. When `stop` becomes true (another
// thread no longer needs the parts), reading ends soon with what it has.
parts_table read_parts(int fd, uint64_t size, const std::atomic<bool> *stop = nullptr);

// A part name as a listing writes it, one word: bytes other than printable
// ASCII and UTF-8 characters (spaces, controls, backslashes, U+0080-U+009F,
// bytes that are not UTF-8) as C escapes ("IDAT\x20#3", "a\\b", "\n");
// "-" for an empty name.
std::string list_part_name(std::string_view name);

// A part as the listing ends its lines with it: list_part_name of the part
// at `offset`, or "-" where there is none (no structure, outside every part).
std::string list_part_at(const parts_table &table, uint64_t offset);

// A part as the screen shows it (display_name): empty for a file without
// structure and for an offset at or past `size`, the file's end.
std::string shown_part_at(const parts_table &table, uint64_t offset, uint64_t size);

// B's offset beside A's `offset` through a shift (B's byte at o + shift
// stands beside A's at o); UINT64_MAX where no offset of B is.
uint64_t shifted_offset(uint64_t offset, int64_t shift);

// What follows a message about the bytes at offset_a in A and offset_b in B:
// " in .rodata", or where B's part has another name " in A .rodata,
// B .data.rel.ro" (" in A .text" or " in B .text" when only one side has a
// part there); empty when neither has. Names are cut so that the whole
// takes at most `columns` columns (nothing when even the words do not fit).
std::string part_suffix(const parts_table &a, uint64_t offset_a, uint64_t size_a,
                        const parts_table &b, uint64_t offset_b, uint64_t size_b, int columns);

// ---- for the readers of each format ----------------------------------------

// Reads a file's bytes for the format readers: bounded by its size, through
// a small window so that many small headers cost few system calls.
struct byte_source {
    int fd = -1;
    uint64_t size = 0;
    std::vector<uint8_t> window; // bytes from window_at
    uint64_t window_at = 0;
    // How much one read brings at most: small where headers lie far apart,
    // so that the bytes between them are not read.
    size_t window_limit = 65536;
    // When set and true, every read fails: the parts are no longer wanted.
    const std::atomic<bool> *stop = nullptr;

    // Copies n bytes at offset into out; false when they are not all in the
    // file or cannot be read.
    bool read(uint64_t offset, void *out, size_t n);
    // The n bytes at offset, through the window (brought there when they
    // are not in it), valid until the next read or peek; nullptr when they
    // are not all in the file or cannot be read.
    const uint8_t *peek(uint64_t offset, size_t n);
};

// Collects parts as a reader finds them; `finish` sorts them, trims
// overlaps and parts past the file's end, and names the kind.
struct parts_builder {
    parts_table table;
    uint64_t file_size = 0;

    // Adds a part (nothing for an empty span); false when the table is full,
    // after which the reader should stop.
    bool add(uint64_t offset, uint64_t length, std::string_view name);

    // The table with its kind: `kind` and, when cut, a note that it was.
    parts_table finish(std::string kind);
};

// The readers of each format: false when the file is not of that format or
// its structure is damaged (the builder is then thrown away).
bool read_elf_parts(byte_source &bytes, parts_builder &out, std::string &kind);
bool read_tar_parts(byte_source &bytes, parts_builder &out, std::string &kind);
bool read_zip_parts(byte_source &bytes, parts_builder &out, std::string &kind);
bool read_png_parts(byte_source &bytes, parts_builder &out, std::string &kind);
bool read_disk_parts(byte_source &bytes, parts_builder &out, std::string &kind);

// Little- and big-endian numbers from bytes.
uint64_t little_endian(const uint8_t *p, size_t n);
uint64_t big_endian(const uint8_t *p, size_t n);
