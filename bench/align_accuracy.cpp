// How closely the alignment lines pairs up, against a byte-level diff of the
// same pair (GNU diff over one-byte-per-line dumps), and its time against
// `cmp -l` on a 256 MiB pair, measured in the same run. The pairs are made
// here: planted edits of random files, repeats, a block swap, two builds of
// a small program. Prints figures and ratios; asserts nothing.
#include "alignment.h"
#include "diff_index.h"
#include "named_blocks.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
std::string dir;

std::string path(const std::string &name) {
    return dir + "/" + name;
}

std::string noise(size_t n, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i += 8) {
        const uint64_t w = random();
        for (size_t k = 0; k < 8 && i + k < n; ++k) {
            s[i + k] = static_cast<char>(w >> (8 * k));
        }
    }
    return s;
}

void save(const std::string &name, const std::string &bytes) {
    FILE *f = fopen(path(name).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

int shell(const std::string &command) {
    return system(command.c_str());
}

double timed(const std::string &command) {
    const auto start = clock_type::now();
    shell(command);
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Bytes changed + inserted + removed by the alignment.
uint64_t aligned_cost(const std::string &a, const std::string &b, size_t *pieces = nullptr) {
    const int fd_a = open(path(a).c_str(), O_RDONLY);
    const int fd_b = open(path(b).c_str(), O_RDONLY);
    const uint64_t size_a = static_cast<uint64_t>(lseek(fd_a, 0, SEEK_END));
    const uint64_t size_b = static_cast<uint64_t>(lseek(fd_b, 0, SEEK_END));
    const std::vector<piece> p = align_files(fd_a, fd_b).value;
    const auto s =
        std::make_shared<const std::vector<stretch>>(alignment_stretches(p, size_a, size_b));
    // The one pass over the alignment's positions, with the map of a single cell.
    const diff_counts found =
        compare_pass({fd_a, fd_b, pairing(s)}, 1, position_count(*s), 0, size_t{1} << 20)
            .value.index.counts;
    const alignment_counts c = counts_of(*s, p.size(), found);
    close(fd_a);
    close(fd_b);
    if (pieces != nullptr) {
        *pieces = p.size();
    }
    return c.changed + c.inserted + c.removed;
}

// The same count from GNU diff over one byte a line: each hunk costs the
// longer of its two sides (bytes paired as changed, the rest one-sided).
uint64_t diff_cost(const std::string &a, const std::string &b) {
    for (const std::string &n : {a, b}) {
        shell("od -An -v -tx1 -w1 '" + path(n) + "' > '" + path(n + ".lines") + "'");
    }
    const std::string command =
        "diff '" + path(a + ".lines") + "' '" + path(b + ".lines") + "' | grep -E '^[0-9]'";
    FILE *p = popen(command.c_str(), "r");
    uint64_t cost = 0;
    char line[256];
    while (fgets(line, sizeof line, p) != nullptr) {
        unsigned long a1 = 0;
        unsigned long a2 = 0;
        unsigned long b1 = 0;
        unsigned long b2 = 0;
        char op = 0;
        char *s = line;
        a1 = strtoul(s, &s, 10);
        a2 = a1;
        if (*s == ',') {
            a2 = strtoul(s + 1, &s, 10);
        }
        op = *s++;
        b1 = strtoul(s, &s, 10);
        b2 = b1;
        if (*s == ',') {
            b2 = strtoul(s + 1, &s, 10);
        }
        const uint64_t la = op == 'a' ? 0 : a2 - a1 + 1;
        const uint64_t lb = op == 'd' ? 0 : b2 - b1 + 1;
        cost += std::max(la, lb);
    }
    pclose(p);
    return cost;
}

void accuracy_row(const char *what, const std::string &a, const std::string &b) {
    size_t pieces = 0;
    const uint64_t ours = aligned_cost(a, b, &pieces);
    const uint64_t ref = diff_cost(a, b);
    printf("  %-40s %9" PRIu64 " %9" PRIu64 "  %5.2fx (target <= 1.1)\n", what, ours, ref,
           static_cast<double>(ours) / static_cast<double>(std::max<uint64_t>(ref, 1)));
    fflush(stdout);
}

std::string repeated(const std::string &unit, size_t n) {
    std::string s;
    while (s.size() < n) {
        s += unit;
    }
    s.resize(n);
    return s;
}

// Two builds of a small C program, the second with a function added
// before another: compiled without optimisation, as the pair was found.
void program_pair() {
    for (const bool second : {false, true}) {
        FILE *c = fopen(path(second ? "prog_b.c" : "prog_a.c").c_str(), "w");
        fprintf(c, "#include <stdio.h>\n#include <string.h>\n");
        if (second) {
            fprintf(c, "static int added(int x) { int y = x * 7 + 3; for (int i = 0; i < x; "
                       "++i) y ^= i << 2; return y; }\n");
        }
        fprintf(c,
                "static int count(const char *s, char c) { int n = 0; for (; *s; ++s) n += "
                "*s == c; return n; }\n"
                "static void show(const char *s) { printf(\"%%s: %%zu %%d\\n\", s, "
                "strlen(s), count(s, 'a')); }\n"
                "int main(int argc, char **argv) {\n"
                "    int total = 0;\n"
                "    for (int i = 1; i < argc; ++i) { show(argv[i]); total += count(argv[i], "
                "'e'); }\n"
                "    printf(\"%%d\\n\", total%s);\n"
                "    return 0;\n"
                "}\n",
                second ? " + added(argc)" : "");
        fclose(c);
    }
    shell("cc -O0 -o '" + path("prog_a") + "' '" + path("prog_a.c") + "'");
    shell("cc -O0 -o '" + path("prog_b") + "' '" + path("prog_b.c") + "'");
    shell("cc -O2 -static -o '" + path("prog_static") + "' '" + path("prog_a.c") + "'");
}

// Of `trials` single insertions and removals at random places of a random
// file, how many the alignment finds at their exact offsets.
void planted_edits(int trials, const std::string &program = "") {
    std::mt19937_64 random(7);
    int exact = 0;
    int optimal = 0;
    std::string base;
    if (!program.empty()) {
        FILE *f = fopen(program.c_str(), "rb");
        if (f == nullptr) {
            return;
        }
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) {
            base.append(buffer, n);
        }
        fclose(f);
    }
    for (int t = 0; t < trials; ++t) {
        const std::string a =
            program.empty() ? noise(200000, 1000 + static_cast<uint64_t>(t)) : base;
        const size_t at = 1 + random() % (a.size() - 2000);
        const size_t n = 1 + random() % 1000;
        std::string e = noise(n, 5000 + static_cast<uint64_t>(t));
        e.front() = static_cast<char>(a[at] ^ 0x55);
        e.back() = static_cast<char>(a[at - 1] ^ 0x55);
        const bool insert = t % 2 == 0;
        save("pa", a);
        save("pb",
             insert ? a.substr(0, at) + e + a.substr(at) : a.substr(0, at) + a.substr(at + n));
        const int fd_a = open(path("pa").c_str(), O_RDONLY);
        const int fd_b = open(path("pb").c_str(), O_RDONLY);
        const std::vector<piece> p = align_files(fd_a, fd_b).value;
        close(fd_a);
        close(fd_b);
        const std::vector<piece> want = {{0, 0, at},
                                         insert ? piece{at, at + n, a.size() - at}
                                                : piece{at + n, at, a.size() - at - n}};
        exact += p == want ? 1 : 0;
        // Where the file repeats itself an edit may stand at several places
        // at the same cost: the fewest bytes differing is what counts then.
        optimal += aligned_cost("pa", "pb") == n ? 1 : 0;
    }
    printf("  single edits of %s: at their offsets %d, with the fewest bytes differing %d, "
           "of %d (target: all)\n",
           program.empty() ? "a random 200 KB file" : "a static program", exact, optimal, trials);
}

// The blocks named in a pair, one line each.
void named_row(const char *what, const std::string &a, const std::string &b) {
    const int fd_a = open(path(a).c_str(), O_RDONLY);
    const int fd_b = open(path(b).c_str(), O_RDONLY);
    const auto start = clock_type::now();
    const task_result<named_alignment> r = align_and_name(fd_a, fd_b);
    const double t = std::chrono::duration<double>(clock_type::now() - start).count();
    close(fd_a);
    close(fd_b);
    printf("  %s: %zu named, %.2f s\n", what, r.value.blocks.size(), t);
    size_t shown = 0;
    for (const named_block &k : r.value.blocks) {
        if (++shown > 6) {
            printf("    ...\n");
            break;
        }
        printf("    %s A 0x%" PRIx64 " B 0x%" PRIx64 " %" PRIu64 "\n",
               k.kind == block_kind::moved ? "moved" : "copy ", k.a, k.b, k.length);
    }
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    // --old PATH: also time another build of bivisor on the same pair.
    const char *old = argc == 3 && std::string(argv[1]) == "--old" ? argv[2] : nullptr;
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/bivisor-accuracy-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    dir = mkdtemp(name.data());

    printf("bytes changed + inserted + removed: alignment, byte-level diff, ratio\n");
    {
        const std::string a = noise(100, 1);
        save("small_a", a);
        save("small_b", a.substr(0, 50) + "ABCDE" + a.substr(50));
        accuracy_row("5 bytes into 100 (no anchor)", "small_a", "small_b");
    }
    {
        const std::string text = repeated("the same line of text, again and again\n", 100000);
        save("text_a", text);
        save("text_b", text.substr(0, 70000) + "A NEW LINE!!\n\n" + text.substr(70000));
        accuracy_row("a line into repeated text", "text_a", "text_b");
    }
    {
        const std::string blocks = repeated(noise(4096, 2), 50 * 4096);
        save("blocks_a", blocks);
        save("blocks_b", blocks.substr(0, 102400) + noise(99, 3) + blocks.substr(102400));
        accuracy_row("99 bytes into 50 repeated 4 KiB blocks", "blocks_a", "blocks_b");
    }
    {
        const std::string s = noise(65536, 4);
        const std::string m = noise(65536, 5);
        const std::string t = noise(131072, 6);
        save("swap_a", s + m + t);
        save("swap_b", s + t + m);
        accuracy_row("block swap S M T -> S T M", "swap_a", "swap_b");
    }
    {
        const std::string a = noise(262144, 27);
        save("rep_a", a);
        save("rep_b", a.substr(0, 1024) + "WXYZ" + a.substr(1024, 1024) + a.substr(1848, 200) +
                          a.substr(2048));
        accuracy_row("bytes repeated next to an edit", "rep_a", "rep_b");
    }
    {
        const std::string x = noise(1 << 20, 8);
        save("twice_a", x + x);
        save("twice_b", x.substr(0, 300000) + "abc" + x.substr(300000) + x.substr(0, 500000) +
                            "def" + x.substr(500000));
        accuracy_row("content stored twice, 2 insertions", "twice_a", "twice_b");
    }
    {
        const std::string periodic = repeated(noise(4096, 9), 1 << 20);
        save("per_a", periodic);
        save("per_b", periodic.substr(0, 300000) + noise(10, 10) + periodic.substr(300000, 400000) +
                          noise(3, 11) + periodic.substr(700000));
        accuracy_row("periodic 4 KiB data, 2 insertions", "per_a", "per_b");
    }
    {
        const std::string a = noise(2000000, 12);
        std::string b;
        for (size_t i = 0; i < a.size(); i += 500) {
            b += a.substr(i, 500);
            b += static_cast<char>(a[i + 499] ^ 0x5a);
        }
        save("many_a", a);
        save("many_b", b);
        accuracy_row("a byte inserted every 500", "many_a", "many_b");
    }
    program_pair();
    accuracy_row("two builds of a small C program", "prog_a", "prog_b");
    planted_edits(100);
    planted_edits(100, path("prog_static"));

    printf("\nmoved and copied blocks named (kind A B length)\n");
    {
        // The pair of the moves, scaled to 256 MiB: 1 MiB moved from 25 MiB
        // to past 225 MiB, 4 KiB inserted, 64 KiB removed, and a copy of A's
        // 64 KiB at 50 MiB appended.
        const size_t MiB = size_t{1} << 20;
        const std::string a = noise(256 * MiB, 20);
        std::string b = a.substr(0, 25 * MiB) + a.substr(26 * MiB, 100 * MiB) + noise(4096, 21) +
                        a.substr(126 * MiB, 74 * MiB) + a.substr(200 * MiB + 65536, 26 * MiB) +
                        a.substr(25 * MiB, MiB) + a.substr(226 * MiB + 65536) +
                        a.substr(50 * MiB, 65536);
        save("move_a", a);
        save("move_b", b);
        named_row("256 MiB: one move, one copy", "move_a", "move_b");
    }
    {
        const std::string p = noise(300000, 22);
        std::string m = noise(100000, 23);
        const std::string q = noise(400000, 24);
        std::string changed = m;
        for (const size_t at : {size_t{20000}, size_t{50000}, size_t{50001}, size_t{90000}}) {
            changed[at] = static_cast<char>(changed[at] ^ 0x20);
        }
        save("mc_a", p + m + q);
        save("mc_b", p + q + changed);
        named_row("a block moved, 4 bytes changed in it", "mc_a", "mc_b");
    }
    {
        save("un_a", noise(4 << 20, 25));
        save("un_b", noise(4 << 20, 26));
        named_row("unrelated random files (none)", "un_a", "un_b");
        named_row("a byte inserted every 500 (none)", "many_a", "many_b");
    }
    named_row("two builds of a small C program", "prog_a", "prog_b");

    // Time: a 256 MiB pair with a few edits of each kind, against cmp -l.
    {
        const uint64_t size = uint64_t{256} << 20;
        std::string a = noise(static_cast<size_t>(size), 13);
        std::string b = a;
        b.replace(50 << 20, 1000, noise(1000, 15));
        save("big_r", b); // cmp's pair: bytes replaced, few lines to print
        b.insert(100 << 20, noise(4096, 14));
        b.erase(200 << 20, 65536);
        save("big_a", a);
        save("big_b", b);
        a.clear();
        b.clear();
        const std::string pair = " '" + path("big_a") + "' '" + path("big_b") + "'";
        const std::string replaced = " '" + path("big_a") + "' '" + path("big_r") + "'";
        timed("cat" + pair + " '" + path("big_r") + "' >/dev/null");
        const double cmp = timed("cmp -l" + replaced + " | wc -l >/dev/null");
        const double ours =
            timed(std::string(BIVISOR_PATH) + " --list --align" + pair + " >/dev/null");
        printf("\n256 MiB pair: cmp -l (bytes replaced) %.2f s, bivisor --list --align (4 KiB "
               "inserted, 64 KiB removed) %.2f s: %.2fx cmp\n",
               cmp, ours, ours / cmp);
        if (old != nullptr) {
            const double before =
                timed(std::string(old) + " --list --align" + pair + " >/dev/null");
            printf("  the other build: %.2f s: %.2fx cmp; this build takes %.2fx its time "
                   "(target <= 1.15)\n",
                   before, before / cmp, ours / before);
        }
    }
    shell("rm -rf '" + dir + "'");
    return 0;
}
