// The parts of files read from their structure: each format built byte by
// byte here, the table compared with the parts written out by hand; damaged
// and hostile structure; the part at an offset; the texts that name parts.
#include "help.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

// The bytes in an unnamed temporary file, read as the program reads it.
parts_table parts_of(const bytes &b) {
    std::unique_ptr<FILE, int (*)(FILE *)> f(tmpfile(), fclose);
    EXPECT_TRUE(f);
    if (!b.empty()) {
        EXPECT_EQ(fwrite(b.data(), 1, b.size(), f.get()), b.size());
    }
    fflush(f.get());
    return read_parts(fileno(f.get()), b.size());
}

// "offset length name" per part, as the expectations are written.
std::vector<std::string> rows(const parts_table &t) {
    std::vector<std::string> out;
    for (const file_part &p : t.parts) {
        out.push_back(std::to_string(p.offset) + " " + std::to_string(p.length) + " " +
                      std::string(part_name(t, p)));
    }
    return out;
}

void put_le(bytes &b, size_t at, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void put_be(bytes &b, size_t at, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
    }
}

void append(bytes &b, const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
}

// A PNG chunk (its CRC left zero: parts do not check it).
void chunk(bytes &b, const char *type, size_t length) {
    const size_t at = b.size();
    b.resize(at + 12 + length);
    put_be(b, at, length, 4);
    memcpy(b.data() + at + 4, type, 4);
}

bytes png(const std::vector<std::pair<const char *, size_t>> &chunks) {
    bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (const auto &[type, length] : chunks) {
        chunk(b, type, length);
    }
    return b;
}

// An ELF file: header, three sections (.text, .data, .shstrtab; .bss
// without bytes), one program header, in either class and byte order.
bytes elf(bool wide, bool big) {
    const size_t ehsize = wide ? 64 : 52;
    const size_t phsize = wide ? 56 : 32;
    const size_t shsize = wide ? 64 : 40;
    const std::string names = std::string("\0.text\0.data\0.bss\0.shstrtab\0", 29);
    const size_t text = ehsize + phsize; // 16 bytes
    const size_t data = text + 16;       // 8 bytes
    const size_t strtab = data + 8;
    const size_t shoff = strtab + names.size() + 3; // a gap of 3 bytes outside every part
    bytes b(shoff + 5 * shsize);
    const auto put = [&](size_t at, uint64_t v, size_t n) {
        big ? put_be(b, at, v, n) : put_le(b, at, v, n);
    };
    memcpy(b.data(), "\177ELF", 4);
    b[4] = wide ? 2 : 1;
    b[5] = big ? 2 : 1;
    b[6] = 1;
    put(16, 2, 2);             // executable
    put(18, wide ? 62 : 8, 2); // x86-64, MIPS
    if (wide) {
        put(32, ehsize, 8);
        put(40, shoff, 8);
        put(52, ehsize, 2);
        put(54, phsize, 2);
        put(56, 1, 2);
        put(58, shsize, 2);
        put(60, 5, 2);
        put(62, 4, 2);
    } else {
        put(28, ehsize, 4);
        put(32, shoff, 4);
        put(40, ehsize, 2);
        put(42, phsize, 2);
        put(44, 1, 2);
        put(46, shsize, 2);
        put(48, 5, 2);
        put(50, 4, 2);
    }
    memcpy(b.data() + strtab, names.data(), names.size());
    struct section {
        uint64_t name, type, offset, size;
    };
    const section sections[] = {{0, 0, 0, 0},
                                {1, 1, text, 16},
                                {7, 1, data, 8},
                                {13, 8, data + 8, 100},
                                {18, 3, strtab, names.size()}};
    for (size_t i = 0; i < 5; ++i) {
        const size_t at = shoff + i * shsize;
        put(at, sections[i].name, 4);
        put(at + 4, sections[i].type, 4);
        if (wide) {
            put(at + 24, sections[i].offset, 8);
            put(at + 32, sections[i].size, 8);
        } else {
            put(at + 16, sections[i].offset, 4);
            put(at + 20, sections[i].size, 4);
        }
    }
    return b;
}

// Writes the checksum of the tar header at `at`.
void seal_tar_header(bytes &b, size_t at) {
    memset(b.data() + at + 148, ' ', 8);
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) {
        sum += b[at + i];
    }
    snprintf(reinterpret_cast<char *>(b.data() + at + 148), 8, "%06o", sum);
}

// A ustar header for a member of `size` bytes, then its data in whole blocks
// (`data`, when given, at their start).
void tar_member(bytes &b, const std::string &name, size_t size, char type = '0',
                const std::string &data = "") {
    const size_t at = b.size();
    b.resize(at + 512 + (size + 511) / 512 * 512);
    memcpy(b.data() + at, name.data(), std::min<size_t>(name.size(), 100));
    snprintf(reinterpret_cast<char *>(b.data() + at + 100), 8, "%07o", 0644);
    snprintf(reinterpret_cast<char *>(b.data() + at + 124), 12, "%011zo", size);
    snprintf(reinterpret_cast<char *>(b.data() + at + 136), 12, "%011o", 0);
    b[at + 156] = static_cast<uint8_t>(type);
    memcpy(b.data() + at + 257, "ustar\00000", 8);
    memcpy(b.data() + at + 512, data.data(), std::min(data.size(), size));
    seal_tar_header(b, at);
}

// A zip of stored entries: local headers and data, the central directory
// and its end; `lie` changes an entry's local header offset in the directory.
bytes zip(const std::vector<std::pair<std::string, std::string>> &entries, uint64_t lie = 0) {
    bytes b;
    std::vector<size_t> locals;
    for (const auto &[name, data] : entries) {
        locals.push_back(b.size());
        const size_t at = b.size();
        b.resize(at + 30);
        memcpy(b.data() + at, "PK\3\4", 4);
        put_le(b, at + 18, data.size(), 4);
        put_le(b, at + 22, data.size(), 4);
        put_le(b, at + 26, name.size(), 2);
        append(b, name);
        append(b, data);
    }
    const size_t cd = b.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = b.size();
        b.resize(at + 46);
        memcpy(b.data() + at, "PK\1\2", 4);
        put_le(b, at + 20, entries[i].second.size(), 4);
        put_le(b, at + 24, entries[i].second.size(), 4);
        put_le(b, at + 28, entries[i].first.size(), 2);
        put_le(b, at + 42, i == 0 && lie != 0 ? lie : locals[i], 4);
        append(b, entries[i].first);
    }
    const size_t end = b.size();
    b.resize(end + 22);
    memcpy(b.data() + end, "PK\5\6", 4);
    put_le(b, end + 8, entries.size(), 2);
    put_le(b, end + 10, entries.size(), 2);
    put_le(b, end + 12, end - cd, 4);
    put_le(b, end + 16, cd, 4);
    return b;
}

// A disk image of `sectors` sectors with an MBR of the given entries (type,
// first sector, count).
bytes mbr(size_t sectors, const std::vector<std::tuple<uint8_t, uint64_t, uint64_t>> &entries) {
    bytes b(sectors * 512);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t at = 446 + 16 * i;
        b[at + 4] = std::get<0>(entries[i]);
        put_le(b, at + 8, std::get<1>(entries[i]), 4);
        put_le(b, at + 12, std::get<2>(entries[i]), 4);
    }
    b[510] = 0x55;
    b[511] = 0xaa;
    return b;
}

// A GPT header at sector `lba` with its entries at `entries_lba`.
void gpt_header(bytes &b, uint64_t lba, uint64_t backup, uint64_t entries_lba, uint64_t count) {
    const size_t at = lba * 512;
    memcpy(b.data() + at, "EFI PART", 8);
    put_le(b, at + 12, 92, 4);
    put_le(b, at + 24, lba, 8);
    put_le(b, at + 32, backup, 8);
    put_le(b, at + 72, entries_lba, 8);
    put_le(b, at + 80, count, 4);
    put_le(b, at + 84, 128, 4);
}

// A GPT disk of 64 sectors: two partitions, one named, both tables.
bytes gpt() {
    bytes b = mbr(64, {{0xee, 1, 63}});
    gpt_header(b, 1, 63, 2, 4);
    gpt_header(b, 63, 1, 59, 4);
    for (const size_t table : {size_t{2}, size_t{59}}) {
        const size_t e = table * 512;
        b[e] = 1; // a type
        put_le(b, e + 32, 34, 8);
        put_le(b, e + 40, 35, 8);
        const char16_t name[] = u"root fs";
        for (size_t i = 0; i < 7; ++i) {
            put_le(b, e + 56 + 2 * i, name[i], 2);
        }
        b[e + 2 * 128] = 2; // the third entry, no name
        put_le(b, e + 2 * 128 + 32, 40, 8);
        put_le(b, e + 2 * 128 + 40, 49, 8);
    }
    return b;
}

} // namespace

TEST(Parts, EachFormatGivesItsPartsInOrder) {
    bytes tar;
    tar_member(tar, "etc/config", 600);
    tar_member(tar, "dir/", 0, '5');
    tar_member(tar, "a b", 3);
    tar.resize(tar.size() + 1024);
    struct case_ {
        const char *what;
        bytes file;
        std::string kind;
        std::vector<std::string> parts;
    } cases[] = {
        {"png",
         png({{"IHDR", 13}, {"IDAT", 5}, {"tEXt", 2}, {"IDAT", 0}, {"IDAT", 1}, {"IEND", 0}}),
         "PNG, 6 chunks",
         {"0 8 PNG signature", "8 25 IHDR", "33 17 IDAT #1", "50 14 tEXt", "64 12 IDAT #2",
          "76 13 IDAT #3", "89 12 IEND"}},
        {"elf64 little-endian",
         elf(true, false),
         "ELF 64-bit x86-64, 5 sections",
         {"0 64 ELF header", "64 56 program headers", "120 16 .text", "136 8 .data",
          "144 29 .shstrtab", "176 320 section headers"}},
        {"elf32 big-endian",
         elf(false, true),
         "ELF 32-bit big-endian MIPS, 5 sections",
         {"0 52 ELF header", "52 32 program headers", "84 16 .text", "100 8 .data",
          "108 29 .shstrtab", "140 200 section headers"}},
        {"tar",
         tar,
         "tar, 3 members",
         {"0 512 header of etc/config", "512 600 etc/config", "1536 512 header of dir/",
          "2048 512 header of a b", "2560 3 a b"}},
        {"zip",
         zip({{"a.txt", "hello"}, {"b", ""}}),
         "zip, 2 entries",
         {"0 35 header of a.txt", "35 5 a.txt", "40 31 header of b", "71 98 central directory",
          "169 22 end of central directory"}},
        {"mbr",
         mbr(100, {{0x83, 1, 9}, {0, 0, 0}, {0x07, 20, 200}}),
         "MBR, 2 partitions",
         {"0 512 MBR", "512 4608 partition 1", "10240 40960 partition 3"}},
        {"gpt",
         gpt(),
         "GPT, 2 partitions",
         {"0 512 protective MBR", "512 512 GPT header", "1024 512 GPT entries",
          "17408 1024 partition 1 (root fs)", "20480 5120 partition 3",
          "30208 512 backup GPT entries", "32256 512 backup GPT header"}},
    };
    for (const case_ &c : cases) {
        const parts_table t = parts_of(c.file);
        EXPECT_TRUE(t.structured) << c.what;
        EXPECT_EQ(t.kind, c.kind) << c.what;
        EXPECT_EQ(rows(t), c.parts) << c.what;
        EXPECT_FALSE(t.cut) << c.what;
    }
}

TEST(Parts, ThePartAtAnOffset) {
    const parts_table t = parts_of(mbr(100, {{0x83, 1, 9}, {0x07, 20, 200}}));
    // partition 2 runs past the image's end: cut there.
    EXPECT_EQ(rows(t), (std::vector<std::string>{"0 512 MBR", "512 4608 partition 1",
                                                 "10240 40960 partition 2"}));
    const std::pair<uint64_t, const char *> cases[] = {
        {0, "MBR"},
        {511, "MBR"},
        {512, "partition 1"},
        {5119, "partition 1"},
        {5120, "outside any part"},
        {10239, "outside any part"},
        {10240, "partition 2"},
        {51199, "partition 2"},
        {51200, "outside any part"},
        {UINT64_MAX, "outside any part"},
    };
    for (const auto &[offset, name] : cases) {
        EXPECT_EQ(part_at(t, offset), name) << offset;
    }
    EXPECT_EQ(list_part_at(t, 5120), "-");
    EXPECT_EQ(list_part_at(t, 512), "partition\\x201");
    const parts_table none = parts_of(bytes(4096, 'x'));
    EXPECT_FALSE(none.structured);
    EXPECT_EQ(none.kind, "no structure read");
    EXPECT_EQ(part_at(none, 0), "");
    EXPECT_EQ(list_part_at(none, 0), "-");
}

TEST(Parts, DamagedStructureHasNoPartsOrThoseBeforeTheDamage) {
    // Every cut of every format: no part past the cut, none overlapping, in order.
    bytes tar;
    tar_member(tar, "x", 1000);
    tar_member(tar, "y", 10);
    const bytes files[] = {png({{"IHDR", 13}, {"IDAT", 40}, {"IEND", 0}}),
                           elf(true, false),
                           elf(false, true),
                           tar,
                           zip({{"a", "1234"}, {"b", "5678"}}),
                           mbr(4, {{0x83, 1, 9}}),
                           gpt()};
    for (const bytes &file : files) {
        for (size_t n = 0; n <= file.size(); n += n < 600 ? 1 : 97) {
            const parts_table t =
                parts_of(bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
            uint64_t end = 0;
            for (const file_part &p : t.parts) {
                EXPECT_GE(p.offset, end) << n;
                EXPECT_GT(p.length, 0u) << n;
                EXPECT_LE(p.offset + p.length, n) << n;
                end = p.offset + p.length;
            }
        }
    }
    // A PNG cut in its second chunk keeps the first; a tar cut in its second
    // member's header keeps the first member.
    const parts_table p = parts_of(bytes(files[0].begin(), files[0].begin() + 40));
    EXPECT_EQ(rows(p), (std::vector<std::string>{"0 8 PNG signature", "8 25 IHDR"}));
    const parts_table t = parts_of(bytes(tar.begin(), tar.begin() + 1536 + 100));
    EXPECT_EQ(rows(t), (std::vector<std::string>{"0 512 header of x", "512 1000 x"}));
}

TEST(Parts, HostileNumbersStayInsideTheFile) {
    // PNG: a chunk length of 2^32 - 1.
    bytes p = png({{"IHDR", 13}, {"IDAT", 4}});
    put_be(p, 33, 0xffffffff, 4);
    EXPECT_EQ(rows(parts_of(p)), (std::vector<std::string>{"0 8 PNG signature", "8 25 IHDR"}));
    // ELF: section offsets and sizes past the end and near 2^64, a string
    // table index out of range, section counts past the file.
    bytes e = elf(true, false);
    put_le(e, 176 + 64 + 24, UINT64_MAX - 8, 8); // .text's offset
    put_le(e, 176 + 128 + 32, UINT64_MAX, 8);    // .data's size: to the file's end
    EXPECT_EQ(rows(parts_of(e)), (std::vector<std::string>{
                                     "0 64 ELF header", "64 56 program headers", "136 360 .data"}));
    // Section links in a loop, each section's info itself: nothing follows
    // them, the parts are as without.
    bytes loop = elf(true, false);
    for (size_t i = 1; i < 5; ++i) {
        put_le(loop, 176 + i * 64 + 40, i % 4 + 1, 4); // sh_link: 1 -> 2 -> 3 -> 4 -> 1
        put_le(loop, 176 + i * 64 + 44, i, 4);         // sh_info: itself
    }
    EXPECT_EQ(rows(parts_of(loop)), rows(parts_of(elf(true, false))));
    bytes names = elf(true, false);
    put_le(names, 62, 999, 2); // e_shstrndx
    EXPECT_EQ(part_at(parts_of(names), 144), "section 4");
    put_le(names, 60, 0xffff, 2); // e_shnum
    EXPECT_FALSE(parts_of(names).structured);
    // A zip whose directory points before its entries, past the end, and
    // claims more entries than it holds.
    bytes z = zip({{"a", "12"}, {"b", "34"}}, 1000000);
    EXPECT_EQ(rows(parts_of(z)),
              (std::vector<std::string>{"33 31 header of b", "64 2 b", "66 94 central directory",
                                        "160 22 end of central directory"}));
    put_le(z, z.size() - 12, 60000, 2);
    EXPECT_EQ(parts_of(z).kind, "zip, 2 entries");
    put_le(z, z.size() - 6, 0xfffffff0, 4); // the directory's offset past the end
    EXPECT_FALSE(parts_of(z).structured);
    // GPT: entry sectors near 2^64 and an entry count that would not fit in memory.
    bytes g = gpt();
    put_le(g, 1024 + 32, UINT64_MAX / 4, 8);
    put_le(g, 1024 + 40, UINT64_MAX, 8);
    EXPECT_EQ(parts_of(g).parts.size(), 6u);
    put_le(g, 512 + 80, 0xffffffff, 4);
    EXPECT_FALSE(parts_of(g).structured);
    // Entries of 2 GiB each, even none of them: no GPT (such an entry was
    // once allocated, whatever the count).
    bytes sized = gpt();
    put_le(sized, 512 + 80, 0, 4);
    put_le(sized, 512 + 84, 0x80000000, 4);
    EXPECT_FALSE(parts_of(sized).structured);
}

TEST(Parts, TarHeadersOfEachKind) {
    const std::string longer = std::string(120, 'p') + "/name";
    // A GNU long name, then pax records that give the path and a size larger
    // than the header's, then a member in the old format without a mark.
    bytes t;
    tar_member(t, "././@LongLink", longer.size() + 1, 'L', longer);
    tar_member(t, longer.substr(0, 100), 3);
    const std::string records = "18 path=pax/named\n12 size=600\n";
    tar_member(t, "PaxHeader", records.size(), 'x', records);
    tar_member(t, "pax-header-name", 600);
    const size_t sized = t.size() - 512 - 1024;
    snprintf(reinterpret_cast<char *>(t.data() + sized + 124), 12, "%011o", 0);
    seal_tar_header(t, sized);
    tar_member(t, "old", 5);
    const size_t old = t.size() - 1024;
    memset(t.data() + old + 257, 0, 8);
    seal_tar_header(t, old);
    // A size in base 256, and a symbolic link whose size is no data of its own.
    tar_member(t, "binary", 1000);
    memset(t.data() + t.size() - 1536 + 124, 0, 12);
    t[t.size() - 1536 + 124] = 0x80;
    t[t.size() - 1536 + 134] = 0x03;
    t[t.size() - 1536 + 135] = 0xe8;
    seal_tar_header(t, t.size() - 1536);
    tar_member(t, "link", 0, '2');
    snprintf(reinterpret_cast<char *>(t.data() + t.size() - 512 + 124), 12, "%011o", 99999);
    seal_tar_header(t, t.size() - 512);
    tar_member(t, "last", 1);
    t.resize(t.size() + 1024);
    const parts_table a = parts_of(t);
    EXPECT_EQ(a.kind, "tar, 6 members");
    EXPECT_EQ(rows(a), (std::vector<std::string>{"0 1536 header of " + longer, "1536 3 " + longer,
                                                 "2048 1536 header of pax/named",
                                                 "3584 600 pax/named", "4608 512 header of old",
                                                 "5120 5 old", "5632 512 header of binary",
                                                 "6144 1000 binary", "7168 512 header of link",
                                                 "7680 512 header of last", "8192 1 last"}));
    // A header whose checksum is wrong ends the walk; so does a size past
    // 2^64 or past the file, whose data is cut at its end.
    bytes damaged = t;
    damaged[4608 + 10] ^= 1;
    EXPECT_EQ(parts_of(damaged).kind, "tar, 2 members");
    bytes huge = t;
    memset(huge.data() + 5632 + 124, 0xee, 12);
    huge[5632 + 124] = 0x80;
    seal_tar_header(huge, 5632);
    EXPECT_EQ(parts_of(huge).kind, "tar, 3 members");
    memset(huge.data() + 5632 + 124, 0, 12);
    huge[5632 + 124] = 0x80;
    huge[5632 + 128] = 0x01; // 2^56
    seal_tar_header(huge, 5632);
    // A run of headers of names or attributes with no member after them
    // ends the walk.
    for (const char type : {'g', 'x', 'L'}) {
        bytes attributes = t;
        attributes.resize(8704);
        for (int i = 0; i < 100; ++i) {
            tar_member(attributes, "attributes", 0, type);
        }
        tar_member(attributes, "after", 1);
        EXPECT_EQ(parts_of(attributes).kind, "tar, 6 members") << type;
    }
    const parts_table cut = parts_of(huge);
    EXPECT_EQ(cut.kind, "tar, 4 members");
    EXPECT_EQ(rows(cut).back(), "6144 3584 binary");
}

TEST(Parts, ManyPartsAreCutAtTheBound) {
    std::vector<std::pair<const char *, size_t>> chunks(PARTS_LIMIT + 10, {"IDAT", 0});
    chunks[0] = {"IHDR", 13};
    const parts_table t = parts_of(png(chunks));
    EXPECT_TRUE(t.cut);
    EXPECT_EQ(t.parts.size(), PARTS_LIMIT);
    EXPECT_EQ(t.kind, "PNG, 100000 chunks, cut at 100000 parts");
    EXPECT_EQ(part_name(t, t.parts.back()), "IDAT #99998");
    // A tar of many empty members: walked header by header, cut the same way.
    bytes tar;
    tar.reserve((PARTS_LIMIT + 5) * 512);
    for (size_t i = 0; i < PARTS_LIMIT + 5; ++i) {
        std::string name = "m";
        name += std::to_string(i);
        tar_member(tar, name, 0);
    }
    const parts_table m = parts_of(tar);
    EXPECT_TRUE(m.cut);
    EXPECT_EQ(m.parts.size(), PARTS_LIMIT);
    EXPECT_EQ(part_name(m, m.parts.back()), "header of m99999");
    EXPECT_EQ(m.kind, "tar, 100000 members, cut at 100000 parts");
}

TEST(Parts, NamesForTheListing) {
    const std::pair<std::string, const char *> cases[] = {
        {".rodata", ".rodata"},
        {"IDAT #3", "IDAT\\x20#3"},
        {"a\\b", "a\\\\b"},
        {"line\nfeed\ttab\r", "line\\nfeed\\ttab\\r"},
        {"\x1b[2J", "\\x1b[2J"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"c1 \xc2\x9b", "c1\\x20\\xc2\\x9b"},
        {"bad \xff\xc3", "bad\\x20\\xff\\xc3"},
        {"\x7f", "\\x7f"},
        {"", "-"},
    };
    for (const auto &[name, listed] : cases) {
        EXPECT_EQ(list_part_name(name), listed) << name;
    }
}

TEST(Parts, TheSuffixOfARegionText) {
    const parts_table a = parts_of(mbr(100, {{0x83, 1, 9}, {0x07, 20, 80}}));
    const parts_table b = parts_of(mbr(100, {{0x83, 1, 39}}));
    const parts_table none;
    struct case_ {
        const parts_table *a;
        uint64_t offset_a;
        const parts_table *b;
        uint64_t offset_b;
        int columns;
        const char *suffix;
    } cases[] = {
        {&a, 600, &b, 600, 80, " in partition 1"},
        {&a, 10240, &b, 10240, 80, " in A partition 2, B partition 1"},
        {&a, 6000, &b, 6000, 80, " in A outside any part, B partition 1"},
        {&a, 600, &none, 600, 80, " in partition 1"},
        {&none, 600, &b, 600, 80, " in B partition 1"},
        {&none, 600, &none, 600, 80, ""},
        {&a, 600, &b, 60000, 80, " in partition 1"}, // past B's end: B has no part there
        {&a, 600, &b, 600, 10, " in partit"},
        {&a, 10240, &b, 10240, 20, " in A parti, B parti"},
        {&a, 10240, &b, 10240, 3, ""},
    };
    for (const case_ &c : cases) {
        EXPECT_EQ(part_suffix(*c.a, c.offset_a, 51200, *c.b, c.offset_b, 51200, c.columns),
                  c.suffix)
            << c.offset_a << " " << c.columns;
    }
    EXPECT_EQ(shifted_offset(10, -11), UINT64_MAX);
    EXPECT_EQ(shifted_offset(10, -10), 0u);
    EXPECT_EQ(shifted_offset(UINT64_MAX - 1, 1), UINT64_MAX);
    EXPECT_EQ(shifted_offset(UINT64_MAX - 2, 1), UINT64_MAX - 1);
}

TEST(Parts, TheHelpSaysEachFilesKind) {
    EXPECT_EQ(kind_lines("tar, 8 members", "tar, 8 members"),
              std::vector<std::string>{"A, B: tar, 8 members"});
    EXPECT_EQ(kind_lines("tar, 8 members", "no structure read"),
              std::vector<std::string>{"A: tar, 8 members; B: no structure read"});
    const std::string longest = "ELF 64-bit big-endian machine 65535, 1000000 sections, too many "
                                "to read";
    const std::vector<std::string> two = kind_lines(longest, "GPT, 3 partitions");
    EXPECT_EQ(two, (std::vector<std::string>{"A: " + longest, "B: GPT, 3 partitions"}));
    for (const std::string &line : two) {
        EXPECT_LE(line.size(), 76u);
    }
    const std::vector<std::string> lines =
        help_lines(1, 2, 3, 0, 0, std::nullopt, "PNG, 5 chunks", "PNG, 5 chunks");
    EXPECT_EQ(lines.back(), "A, B: PNG, 5 chunks");
}
