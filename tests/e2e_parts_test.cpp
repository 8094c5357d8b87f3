// Parts end to end, on real files made here: a program compiled with gcc, a
// tar and a zip made with the system's tools, a PNG written here, disk
// images partitioned with sfdisk; each pair listed with --parts and shown in
// the viewer.
#include "fixtures.h"
#include "term_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Runs a shell command in `dir`; fails the test when it fails.
void sh(const temp_dir &dir, const std::string &command) {
    const std::string line = "cd '" + dir.root() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string hex(uint64_t v) {
    char text[32];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// The file's bytes with `with` written at `offset`, as a new file.
std::string changed(temp_dir &dir, const std::string &from, const std::string &name, size_t offset,
                    const std::string &with) {
    std::string bytes = contents(from);
    bytes.replace(offset, with.size(), with);
    return dir.file(name, bytes);
}

// The line of a listing that starts at `offset`.
std::string line_at(const std::string &listing, uint64_t offset) {
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(hex(offset) + " ", 0) == 0) {
            return line;
        }
    }
    return "";
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

uint32_t crc32(const std::string &bytes) {
    uint32_t crc = 0xffffffff;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string png_chunk(const std::string &type, const std::string &data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// A compiled program and a copy with one byte of its read-only string and
// one of its ELF header's padding changed; `at` is the string's byte.
struct program_pair {
    std::string a;
    std::string b;
    size_t at = 0;
};

program_pair compiled(temp_dir &dir) {
    dir.file("prog.c", "const char message[] = \"parts-marker-0123456789\";\n"
                       "int main(void) { return message[3]; }\n");
    sh(dir, "gcc -O0 -o prog prog.c");
    program_pair p;
    p.a = dir.path("prog");
    p.at = contents(p.a).find("parts-marker") + 6;
    const std::string once = changed(dir, p.a, "once", p.at, "M");
    p.b = changed(dir, once, "prog2", 9, "\x7f");
    return p;
}

} // namespace

TEST(PartsOfRealFiles, ListingNamesTheSectionsOfACompiledProgram) {
    temp_dir dir;
    const program_pair p = compiled(dir);
    ASSERT_NE(p.at, std::string::npos + 6);
    const run_result r = run_plain({"--list", "--parts", p.a, p.b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0x9 1 ELF\\x20header ELF\\x20header\n" + hex(p.at) + " 1 .rodata .rodata\n");
    // Along the alignment, after the four fields.
    const run_result aligned = run_plain({"--list", "--align", "--parts", p.a, p.b});
    EXPECT_EQ(aligned.status, 1);
    EXPECT_EQ(aligned.out, "0x9 1 0x9 1 ELF\\x20header ELF\\x20header\n" + hex(p.at) + " 1 " +
                               hex(p.at) + " 1 .rodata .rodata\n");
    // Without --parts, the lines are as before; a file without structure has none.
    EXPECT_EQ(run_plain({"--list", p.a, p.b}).out, "0x9 1\n" + hex(p.at) + " 1\n");
    const std::string plain = dir.file("plain", std::string(20, 'x'));
    const std::string plain2 = dir.file("plain2", std::string(19, 'x') + "y");
    EXPECT_EQ(run_plain({"--list", "--parts", plain, plain2}).out, "0x13 1 - -\n");
    const std::string against = run_plain({"--list", "--parts", p.a, plain}).out;
    EXPECT_EQ(against.substr(0, 4), "0x0 ");
    EXPECT_TRUE(ends_with(against, " ELF\\x20header -\n")) << against;
}

TEST(PartsOfRealFiles, ListingNamesTarMembersInEachFormat) {
    temp_dir dir;
    // A path longer than a header's name field: ustar splits it into its
    // prefix, GNU writes a long-name header before, pax an extended header.
    const std::string deep = "d/" + std::string(70, 'x') + "/" + std::string(40, 'y');
    sh(dir, "mkdir -p " + deep + " && printf 'alpha contents\\n' > d/a.txt");
    const std::string same = "--mtime=2020-01-01 --owner=0 --group=0 --numeric-owner --sort=name";
    for (const std::string format : {"ustar", "gnu", "pax"}) {
        sh(dir, "printf 'bravo contents\\n' > " + deep + "/b.txt && tar --format=" + format + " " +
                    same +
                    " --pax-option=delete=atime,delete=ctime -cf one.tar d 2>/dev/null || "
                    "tar --format=" +
                    format + " " + same + " -cf one.tar d");
        sh(dir, "printf 'BRAVO contents\\n' > " + deep + "/b.txt && tar --format=" + format + " " +
                    same +
                    " --pax-option=delete=atime,delete=ctime -cf two.tar d 2>/dev/null || "
                    "tar --format=" +
                    format + " " + same + " -cf two.tar d");
        const std::string a = dir.path("one.tar");
        const size_t at = contents(a).find("bravo contents");
        ASSERT_NE(at, std::string::npos) << format;
        const run_result r = run_plain({"--list", "--parts", a, dir.path("two.tar")});
        EXPECT_EQ(r.status, 1) << format;
        EXPECT_EQ(line_at(r.out, at), hex(at) + " 5 " + deep + "/b.txt " + deep + "/b.txt")
            << format << "\n"
            << r.out;
        // Beside a stream, which has no parts, the file keeps its own, and
        // its bytes are compared as they are.
        const std::string b = dir.path("two.tar");
        const run_result from_pipe =
            run_plain({"--list", "--parts", "-", b}, false, {}, contents(a));
        EXPECT_EQ(std::count(from_pipe.out.begin(), from_pipe.out.end(), '\n'),
                  std::count(r.out.begin(), r.out.end(), '\n'))
            << from_pipe.out;
        EXPECT_EQ(line_at(from_pipe.out, at), hex(at) + " 5 - " + deep + "/b.txt") << format << "\n"
                                                                                   << from_pipe.out;
        const run_result to_pipe = run_plain({"--list", "--parts", a, "-"}, false, {}, contents(b));
        EXPECT_EQ(line_at(to_pipe.out, at), hex(at) + " 5 " + deep + "/b.txt -") << format << "\n"
                                                                                 << to_pipe.out;
    }
}

TEST(PartsOfRealFiles, ListingNamesZipEntriesAndTheCentralDirectory) {
    temp_dir dir;
    sh(dir, "mkdir -p d && printf 'alpha contents\\n' > d/a.txt && printf 'bravo contents\\n' > "
            "d/b.txt && touch -d 2020-01-01 d/a.txt d/b.txt d && zip -q -0 -X one.zip d/a.txt "
            "d/b.txt && printf 'BRAVO contents\\n' > d/b.txt && touch -d 2020-01-01 d/b.txt && "
            "zip -q -0 -X two.zip d/a.txt d/b.txt");
    const std::string a = dir.path("one.zip");
    const size_t at = contents(a).find("bravo contents");
    ASSERT_NE(at, std::string::npos);
    const run_result r = run_plain({"--list", "--parts", a, dir.path("two.zip")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(line_at(r.out, at), hex(at) + " 5 d/b.txt d/b.txt") << r.out;
    // The data's CRC differs in the entry's local header and in the directory.
    EXPECT_NE(r.out.find(" header\\x20of\\x20d/b.txt header\\x20of\\x20d/b.txt\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" central\\x20directory central\\x20directory\n"), std::string::npos)
        << r.out;
}

TEST(PartsOfRealFiles, ListingNamesPngChunks) {
    temp_dir dir;
    const std::string head = std::string("\x89PNG\r\n\x1a\n", 8) +
                             png_chunk("IHDR", be32(4) + be32(4) + std::string("\x08\0\0\0\0", 5));
    const std::string end = png_chunk("IEND", "");
    const std::string a =
        dir.file("a.png", head + png_chunk("IDAT", "first") + png_chunk("IDAT", "second") + end);
    const std::string b =
        dir.file("b.png", head + png_chunk("IDAT", "first") + png_chunk("IDAT", "sEcond") + end);
    // "second" starts at 8 + 25 + 17 + 8; its CRC follows it, in the same region.
    const run_result r = run_plain({"--list", "--parts", a, b});
    EXPECT_EQ(r.out, "0x3b 9 IDAT\\x20#2 IDAT\\x20#2\n");
}

TEST(PartsOfRealFiles, ListingNamesPartitionsOfMbrAndGptImages) {
    temp_dir dir;
    sh(dir, "truncate -s 4M mbr.img gpt.img && printf 'label: dos\\nstart=2048, size=2048, "
            "type=83\\nstart=4096, type=83\\n' | sfdisk -q mbr.img && printf 'label: "
            "gpt\\nstart=2048, size=2048, type=L, name=boot\\nstart=4096, size=2048, type=L, "
            "name=root\\n' | sfdisk -q gpt.img");
    const std::string mbr2 = changed(dir, dir.path("mbr.img"), "mbr2.img", 4096 * 512 + 3, "x");
    EXPECT_EQ(run_plain({"--list", "--parts", dir.path("mbr.img"), mbr2}).out,
              "0x200003 1 partition\\x202 partition\\x202\n");
    const std::string gpt2 = changed(dir, dir.path("gpt.img"), "gpt2.img", 2048 * 512, "x");
    EXPECT_EQ(run_plain({"--list", "--parts", dir.path("gpt.img"), gpt2}).out,
              "0x100000 1 partition\\x201\\x20(boot) partition\\x201\\x20(boot)\n");
    // The partition table of one against the other's bytes: A's part, B's part.
    const std::string tables = run_plain({"--list", "--parts", dir.path("mbr.img"), gpt2}).out;
    EXPECT_TRUE(ends_with(tables.substr(0, tables.find('\n') + 1), " MBR protective\\x20MBR\n"))
        << tables;
}

TEST(PartsOfRealFiles, TheViewerNamesThePartsOfEachRegion) {
    temp_dir dir;
    const program_pair p = compiled(dir);
    term_session t({p.a, p.b}, 24, 80);
    wait_first_screen(t);
    // The names row shows the part at the top row's first byte after each name.
    EXPECT_NE(t.row_text(16).find(" prog ELF header "), std::string::npos) << t.row_text(16);
    t.press("n");
    const std::string first = bottom_text(t);
    EXPECT_EQ(first.substr(0, 15), "Region 1 of 2: ");
    EXPECT_TRUE(ends_with(first, ", 1 byte in ELF header")) << first;
    t.press("n");
    const std::string second = bottom_text(t);
    EXPECT_TRUE(ends_with(second, ", 1 byte in .rodata")) << second;
    EXPECT_NE(t.row_text(16).find(" prog .rodata "), std::string::npos) << t.row_text(16);
    EXPECT_NE(t.row_text(16).find(" prog2 .rodata "), std::string::npos) << t.row_text(16);
    // Aligned, each side names the part of its byte at the top row's start.
    t.press("a");
    ASSERT_TRUE(t.wait_until([&] { return t.row_text(16).find(" aligned") != std::string::npos; }));
    EXPECT_NE(t.row_text(16).find(" prog .rodata "), std::string::npos) << t.row_text(16);
    EXPECT_NE(t.row_text(16).find(" prog2 aligned .rodata "), std::string::npos) << t.row_text(16);
    // "p" and "n" along the alignment name each region's part too.
    t.press("p");
    const std::string back = bottom_text(t);
    EXPECT_EQ(back.substr(0, 15), "Region 1 of 2: ") << back;
    EXPECT_TRUE(ends_with(back, " in ELF header")) << back;
    t.press("n");
    const std::string on = bottom_text(t);
    EXPECT_TRUE(ends_with(on, " in .rodata")) << on;
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);

    // "i" names the first difference's part where the bar has room; the help
    // gives each file's kind.
    term_session wide({p.a, p.b}, 30, 120);
    wait_first_screen(wide);
    wide.press("i");
    const std::string verdict = bottom_text(wide);
    EXPECT_TRUE(ends_with(verdict, " | first in ELF header")) << verdict;
    // Along the alignment as well, after its counts.
    wide.press("a");
    ASSERT_TRUE(wide.wait_until([&] {
        bool names = false;
        for (int row = 0; row < 30; ++row) {
            names = names || wide.row_text(row).find(" prog2 aligned ") != std::string::npos;
        }
        return names;
    }));
    wide.press("i");
    const std::string aligned = bottom_text(wide);
    EXPECT_EQ(aligned.substr(0, 11), "Aligned in ") << aligned;
    EXPECT_TRUE(ends_with(aligned, " | first in ELF header")) << aligned;
    wide.press("h");
    bool kinds = false;
    for (int row = 2; row < 28; ++row) {
        kinds = kinds || wide.row_text(row).find("A, B: ELF 64-bit ") != std::string::npos;
    }
    EXPECT_TRUE(kinds);
    wide.send("qq");
    EXPECT_EQ(wide.wait_exit(), 0);
}

TEST(PartsOfRealFiles, TheViewerNamesBothPartsWhereTheyDiffer) {
    temp_dir dir;
    sh(dir, "truncate -s 4M gpt.img && printf 'label: gpt\\nstart=2048, size=2048, type=L, "
            "name=boot\\nstart=4096, size=2048, type=L, name=root\\n' | sfdisk -q gpt.img");
    const std::string a = dir.path("gpt.img");
    const std::string b = changed(dir, a, "gpt2.img", 4096 * 512 + 16, "x");
    const std::string plain = dir.file("plain", std::string(4 << 20, '\0'));
    term_session t({a, b}, 24, 80);
    wait_first_screen(t);
    t.press("n");
    const std::string text = bottom_text(t);
    EXPECT_TRUE(ends_with(text, ", 1 byte in partition 2 (root)")) << text;
    EXPECT_NE(t.row_text(16).find(" gpt.img partition 2 (root) "), std::string::npos)
        << t.row_text(16);
    t.send("q");
    EXPECT_EQ(t.wait_exit(), 0);
    // Against a file without structure, only the part of A is named.
    const std::string with = changed(dir, plain, "plain2", 4096 * 512 + 16, "y");
    term_session u({b, with}, 24, 80);
    wait_first_screen(u);
    u.press("g");
    u.press("0x200000\r");
    u.press("n");
    const std::string one = bottom_text(u);
    EXPECT_TRUE(ends_with(one, ", 1 byte in partition 2 (root)")) << one;
    u.send("q");
    EXPECT_EQ(u.wait_exit(), 0);
    // An MBR image against the GPT one: partition 2 of each, by its own name.
    sh(dir, "truncate -s 4M mbr.img && printf 'label: dos\\nstart=2048, size=2048, "
            "type=83\\nstart=4096, size=2048, type=83\\n' | sfdisk -q mbr.img");
    term_session v({dir.path("mbr.img"), b}, 24, 80);
    wait_first_screen(v);
    v.press("g");
    v.press("0x200000\r");
    EXPECT_NE(v.row_text(16).find(" mbr.img partition 2 "), std::string::npos) << v.row_text(16);
    EXPECT_NE(v.row_text(16).find(" gpt2.img partition 2 (root) "), std::string::npos)
        << v.row_text(16);
    v.press("n");
    const std::string both = bottom_text(v);
    EXPECT_TRUE(ends_with(both, ", 1 byte in A partition 2, B partition 2 (root)")) << both;
    v.send("q");
    EXPECT_EQ(v.wait_exit(), 0);
}
