// ELF's parts through elfutils' libelf: the ELF header, the program headers,
// the section headers, and each section with bytes in the file by its name.
#include "parts.h"

#include <gelf.h>
#include <libelf.h>

#include <cstring>
#include <memory>

namespace {

// libelf keeps a record of every section: a file claiming more sections
// than this keeps only its headers as parts, within the memory budget.
constexpr uint64_t ELF_SECTIONS_LIMIT = 65536;
// The section names' table is read whole; a larger one is not read, and
// the sections are named by number.
constexpr uint64_t ELF_NAMES_LIMIT = uint64_t{16} << 20;

std::string machine_name(unsigned machine) {
    switch (machine) {
    case EM_386:
        return "i386";
    case EM_X86_64:
        return "x86-64";
    case EM_ARM:
        return "ARM";
    case EM_AARCH64:
        return "AArch64";
    case EM_RISCV:
        return "RISC-V";
    case EM_PPC:
        return "PowerPC";
    case EM_PPC64:
        return "PowerPC64";
    case EM_MIPS:
        return "MIPS";
    case EM_S390:
        return "S/390";
    case EM_SPARC:
    case EM_SPARCV9:
        return "SPARC";
    case EM_LOONGARCH:
        return "LoongArch";
    case EM_NONE:
        return "no machine";
    default:
        return "machine " + std::to_string(machine);
    }
}

// The header's fields that decide whether libelf may be given the file:
// read here, bounded, before libelf allocates for every section.
struct elf_outline {
    bool wide = false; // 64-bit
    bool big = false;  // big-endian
    unsigned machine = 0;
    uint64_t ehsize = 0;
    uint64_t phoff = 0, phentsize = 0, phnum = 0;
    uint64_t shoff = 0, shentsize = 0, shnum = 0;
};

bool read_outline(byte_source &bytes, elf_outline &o) {
    uint8_t h[64];
    if (!bytes.read(0, h, 52) || memcmp(h, ELFMAG, SELFMAG) != 0 ||
        (h[EI_CLASS] != ELFCLASS32 && h[EI_CLASS] != ELFCLASS64) ||
        (h[EI_DATA] != ELFDATA2LSB && h[EI_DATA] != ELFDATA2MSB)) {
        return false;
    }
    o.wide = h[EI_CLASS] == ELFCLASS64;
    o.big = h[EI_DATA] == ELFDATA2MSB;
    if (o.wide && !bytes.read(0, h, 64)) {
        return false;
    }
    const auto field = [&](size_t at, size_t n) {
        return o.big ? big_endian(h + at, n) : little_endian(h + at, n);
    };
    o.machine = static_cast<unsigned>(field(18, 2));
    if (o.wide) {
        o.phoff = field(32, 8);
        o.shoff = field(40, 8);
        o.ehsize = field(52, 2);
        o.phentsize = field(54, 2);
        o.phnum = field(56, 2);
        o.shentsize = field(58, 2);
        o.shnum = field(60, 2);
    } else {
        o.phoff = field(28, 4);
        o.shoff = field(32, 4);
        o.ehsize = field(40, 2);
        o.phentsize = field(42, 2);
        o.phnum = field(44, 2);
        o.shentsize = field(46, 2);
        o.shnum = field(48, 2);
    }
    const uint64_t shdr_size = o.wide ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    if (o.shoff != 0 && (o.shnum == 0 || o.phnum == PN_XNUM)) {
        // Counts too large for the header are in the first section header.
        uint8_t s[64];
        if (!bytes.read(o.shoff, s, shdr_size)) {
            return false;
        }
        const auto sfield = [&](size_t at, size_t n) {
            return o.big ? big_endian(s + at, n) : little_endian(s + at, n);
        };
        if (o.shnum == 0) {
            o.shnum = o.wide ? sfield(32, 8) : sfield(20, 4);
        }
        if (o.phnum == PN_XNUM) {
            o.phnum = o.wide ? sfield(44, 4) : sfield(28, 4);
        }
    }
    if (o.shoff == 0) {
        o.shnum = 0;
    }
    // Both tables lie in the file, their counts cannot overflow.
    return o.ehsize <= bytes.size && (o.shnum == 0 || o.shentsize == shdr_size) &&
           o.shnum <= bytes.size / shdr_size && o.shoff <= bytes.size &&
           o.shnum * shdr_size <= bytes.size - o.shoff &&
           (o.phnum == 0 ||
            (o.phentsize != 0 && o.phnum <= bytes.size / o.phentsize && o.phoff <= bytes.size &&
             o.phnum * o.phentsize <= bytes.size - o.phoff));
}

} // namespace

bool read_elf_parts(byte_source &bytes, parts_builder &out, std::string &kind) {
    elf_outline o;
    if (!read_outline(bytes, o)) {
        return false;
    }
    kind = std::string("ELF ") + (o.wide ? "64-bit " : "32-bit ") + (o.big ? "big-endian " : "") +
           machine_name(o.machine) + ", " + count_text(o.shnum, "section", "sections");
    out.add(0, o.ehsize, "ELF header");
    out.add(o.phoff, o.phnum * o.phentsize, "program headers");
    out.add(o.shoff, o.shnum * o.shentsize, "section headers");
    if (o.shnum > ELF_SECTIONS_LIMIT) {
        kind += ", too many to read";
        return true;
    }
    if (o.shnum == 0) {
        return true;
    }
    elf_version(EV_CURRENT);
    std::unique_ptr<Elf, int (*)(Elf *)> elf(elf_begin(bytes.fd, ELF_C_READ, nullptr), elf_end);
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) {
        return true; // libelf refuses what the outline took: the headers stand
    }
    size_t names = 0;
    bool named = elf_getshdrstrndx(elf.get(), &names) == 0 && names != 0 && names < o.shnum;
    if (named) {
        GElf_Shdr table;
        Elf_Scn *scn = elf_getscn(elf.get(), names);
        named = scn != nullptr && gelf_getshdr(scn, &table) != nullptr &&
                table.sh_type == SHT_STRTAB && table.sh_size <= ELF_NAMES_LIMIT &&
                table.sh_offset <= bytes.size && table.sh_size <= bytes.size - table.sh_offset;
    }
    for (size_t i = 1; i < o.shnum; ++i) {
        Elf_Scn *scn = elf_getscn(elf.get(), i);
        GElf_Shdr s;
        if (scn == nullptr || gelf_getshdr(scn, &s) == nullptr) {
            break;
        }
        if (s.sh_type == SHT_NOBITS || s.sh_size == 0 || s.sh_offset >= bytes.size) {
            continue;
        }
        const char *name = named ? elf_strptr(elf.get(), names, s.sh_name) : nullptr;
        const std::string shown =
            name != nullptr && *name != 0 ? name : "section " + std::to_string(i);
        if (!out.add(s.sh_offset, s.sh_size, shown)) {
            break;
        }
    }
    return true;
}
