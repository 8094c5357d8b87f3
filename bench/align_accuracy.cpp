// How closely the alignment lines pairs up, against a byte-level diff of the
// same pair (GNU diff over one-byte-per-line dumps); which moved and copied
// blocks it names, against those planted; and its time and memory on a
// 1 GiB pair, against `cmp -l` and against the alignment without naming,
// measured in the same run. Generated cases (planted edits of random files,
// repeats, a block swap) are made here; real pairs (builds of programs,
// releases of a library from the archive, images, a tar archive, an ext4
// image) and the 1 GiB pair by bench/pairs. Prints figures and ratios;
// asserts nothing.
#include "alignment.h"
#include "diff_index.h"
#include "named_blocks.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
std::string dir;

// A file of the run's directory, or a path as it is.
std::string path(const std::string &name) {
    return name.starts_with('/') ? name : dir + "/" + name;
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

// A pair made by bench/pairs: what it is measured for, and what is expected.
struct listed_pair {
    std::string kind;
    std::string name;
    std::string a;
    std::string b;
    std::string what;
};

std::vector<listed_pair> read_pairs(const std::string &list) {
    std::vector<listed_pair> pairs;
    FILE *f = fopen(list.c_str(), "r");
    if (f == nullptr) {
        return pairs;
    }
    char line[4096];
    while (fgets(line, sizeof line, f) != nullptr) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n') {
            l.pop_back();
        }
        std::vector<std::string> field;
        std::stringstream in(l);
        for (std::string x; std::getline(in, x, '\t');) {
            field.push_back(x);
        }
        if (field.size() == 5) {
            pairs.push_back({field[0], field[1], field[2], field[3], field[4]});
        }
    }
    fclose(f);
    return pairs;
}

// A block expected to be named: its kind, offsets (any, where unknown) and length.
struct expected_block {
    block_kind kind;
    bool anywhere;
    uint64_t a;
    uint64_t b;
    uint64_t length;
};

std::vector<expected_block> expected_blocks(const std::string &what) {
    std::vector<expected_block> out;
    std::stringstream in(what);
    for (std::string one; std::getline(in, one, ';');) {
        std::stringstream f(one);
        std::string kind;
        std::string a;
        std::string b;
        uint64_t length = 0;
        if (f >> kind >> a >> b >> length) {
            out.push_back({kind == "moved" ? block_kind::moved : block_kind::copy, a == "*",
                           a == "*" ? 0 : std::stoull(a, nullptr, 16),
                           b == "*" ? 0 : std::stoull(b, nullptr, 16), length});
        }
    }
    return out;
}

// Whether a named block's bytes are equal on the files, read again here.
bool block_equal(int fd_a, int fd_b, const named_block &k) {
    std::vector<char> x(1 << 16);
    std::vector<char> y(1 << 16);
    for (uint64_t i = 0; i < k.length; i += x.size()) {
        const auto n = static_cast<size_t>(std::min<uint64_t>(x.size(), k.length - i));
        if (pread(fd_a, x.data(), n, static_cast<off_t>(k.a + i)) != static_cast<ssize_t>(n) ||
            pread(fd_b, y.data(), n, static_cast<off_t>(k.b + i)) != static_cast<ssize_t>(n) ||
            memcmp(x.data(), y.data(), n) != 0) {
            return false;
        }
    }
    return true;
}

const char *kind_name(block_kind kind) {
    return kind == block_kind::moved ? "moved" : "copy";
}

// The blocks named in a pair, against those expected: for each expected
// block, the bytes named of its kind on its diagonal overlapping it (or of
// its kind anywhere), and the bytes named besides; each named block read
// again to see its bytes are equal.
void named_row(const listed_pair &p) {
    const int fd_a = open(p.a.c_str(), O_RDONLY);
    const int fd_b = open(p.b.c_str(), O_RDONLY);
    const auto start = clock_type::now();
    const task_result<named_alignment> r = align_and_name(fd_a, fd_b);
    const double t = std::chrono::duration<double>(clock_type::now() - start).count();
    const std::vector<named_block> &blocks = r.value.blocks;
    size_t unequal = 0;
    for (const named_block &k : blocks) {
        unequal += block_equal(fd_a, fd_b, k) ? 0u : 1u;
    }
    close(fd_a);
    close(fd_b);
    printf("  %s: %zu named, %.2f s\n    planted: %s\n", p.name.c_str(), blocks.size(), t,
           p.what.c_str());
    std::vector<bool> used(blocks.size(), false);
    bool all = true;
    bool partly = false;
    for (const expected_block &e : expected_blocks(p.what)) {
        uint64_t found = 0;
        size_t pieces = 0;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const named_block &k = blocks[i];
            const bool here =
                k.kind == e.kind && (e.anywhere || (k.b - k.a == e.b - e.a &&
                                                    k.a < e.a + e.length && k.a + k.length > e.a));
            if (!here) {
                continue;
            }
            used[i] = true;
            ++pieces;
            // Where the planted block's first or last bytes equal those
            // past its other end, it may be named as far off as that.
            found += k.length;
        }
        all = all && found * 100 >= e.length * 99;
        partly = partly || found > 0;
        printf("    %s of %" PRIu64 " bytes: %" PRIu64 " named, in %zu pieces\n", kind_name(e.kind),
               e.length, found, pieces);
    }
    uint64_t others = 0;
    size_t shown = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (used[i]) {
            continue;
        }
        others += blocks[i].length;
        if (++shown <= 4) {
            printf("    also %s A 0x%" PRIx64 " B 0x%" PRIx64 " %" PRIu64 "\n",
                   kind_name(blocks[i].kind), blocks[i].a, blocks[i].b, blocks[i].length);
        }
    }
    printf("    => %s; %" PRIu64 " bytes named besides; %zu named unequal on the files\n",
           all      ? "as planted (99 % or more of each)"
           : partly ? "PARTLY as planted"
                    : "NOT as planted",
           others, unequal);
    fflush(stdout);
}

// The seconds of processor time this process has taken so far, all threads.
double cpu_seconds() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct took {
    double wall;
    double cpu;
};

// The time of aligning a pair in this process, with or without naming.
took aligning(const std::string &a, const std::string &b, bool name) {
    const int fd_a = open(a.c_str(), O_RDONLY);
    const int fd_b = open(b.c_str(), O_RDONLY);
    const auto start = clock_type::now();
    const double cpu = cpu_seconds();
    if (name) {
        align_and_name(fd_a, fd_b);
    } else {
        align_files(fd_a, fd_b);
    }
    const took t{std::chrono::duration<double>(clock_type::now() - start).count(),
                 cpu_seconds() - cpu};
    close(fd_a);
    close(fd_b);
    return t;
}

// Runs a command through the shell: its time, its processor time and its
// largest resident memory in KiB.
took measured(const std::string &command, long *max_rss_kib) {
    const auto start = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage u {};
    wait4(pid, &status, 0, &u);
    if (max_rss_kib != nullptr) {
        *max_rss_kib = u.ru_maxrss;
    }
    return {std::chrono::duration<double>(clock_type::now() - start).count(),
            static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6};
}

// Time and memory on the 1 GiB pair, against cmp -l over an identical pair
// and the alignment without naming, in this run.
void gib_times(const listed_pair &moves, const listed_pair &same, const char *old) {
    const std::string pair = " '" + moves.a + "' '" + moves.b + "'";
    timed("cat" + pair + " '" + same.b + "' >/dev/null");
    const took cmp = measured("cmp -l '" + same.a + "' '" + same.b + "'", nullptr);
    // Other work on the machine slows either: the best of a few rounds,
    // and the processor time beside the time that passed.
    took plain{1e9, 1e9};
    took named{1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
        for (const bool name : {false, true}) {
            const took t = aligning(moves.a, moves.b, name);
            took &best = name ? named : plain;
            best = {std::min(best.wall, t.wall), std::min(best.cpu, t.cpu)};
        }
    }
    long rss = 0;
    const took list =
        measured(std::string(BIVISOR_PATH) + " --list --align" + pair + " >/dev/null", &rss);
    long rss_same = 0;
    const took list_same = measured(std::string(BIVISOR_PATH) + " --list --align '" + same.a +
                                        "' '" + same.b + "' >/dev/null",
                                    &rss_same);
    printf("\n1 GiB pairs (time passed, and processor time):\n  cmp -l over an identical pair"
           " %.2f s (%.2f s)\n",
           cmp.wall, cmp.cpu);
    printf("  the pair of the moves, in this process, best of 3: aligned %.2f s (%.2f s),"
           "\n    aligned and named %.2f s (%.2f s): %.2fx (%.2fx) (target <= 1.15)\n",
           plain.wall, plain.cpu, named.wall, named.cpu, named.wall / plain.wall,
           named.cpu / plain.cpu);
    printf("  bivisor --list --align, the pair of the moves: %.2f s (%.2f s), %.2fx cmp (%.2fx),"
           "\n    max RSS %ld MiB (the alignment's bound 64 MiB)\n",
           list.wall, list.cpu, list.wall / cmp.wall, list.cpu / cmp.cpu, rss / 1024);
    printf("  bivisor --list --align, the identical pair: %.2f s (%.2f s), %.2fx cmp (%.2fx),"
           "\n    max RSS %ld MiB\n",
           list_same.wall, list_same.cpu, list_same.wall / cmp.wall, list_same.cpu / cmp.cpu,
           rss_same / 1024);
    if (old != nullptr) {
        const took before =
            measured(std::string(old) + " --list --align" + pair + " >/dev/null", nullptr);
        printf("  the other build: %.2f s (%.2f s), %.2fx cmp; this build takes %.2fx its time"
               " (%.2fx) (target <= 1.15)\n",
               before.wall, before.cpu, before.wall / cmp.wall, list.wall / before.wall,
               list.cpu / before.cpu);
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
    // The real pairs and the large ones, made by bench/pairs.
    if (shell(std::string("python3 '") + BENCH_DIR + "/pairs' '" + dir + "' --big") != 0) {
        printf("bench/pairs failed\n");
    }
    const std::vector<listed_pair> pairs = read_pairs(path("pairs.txt"));
    for (const listed_pair &p : pairs) {
        if (p.kind == "diff") {
            accuracy_row(p.name.c_str(), p.a, p.b);
        }
    }
    planted_edits(100);
    planted_edits(100, path("static_a"));

    printf("\nmoved and copied blocks named, against those planted (kind A B length)\n");
    const listed_pair *moves = nullptr;
    const listed_pair *same = nullptr;
    for (const listed_pair &p : pairs) {
        if (p.kind == "names") {
            named_row(p);
            moves = p.a.ends_with("gib_a") ? &p : moves;
        } else if (p.kind == "time") {
            same = &p;
        }
    }
    named_row({"names", "a byte inserted every 500", path("many_a"), path("many_b"), "none"});
    if (moves != nullptr && same != nullptr) {
        gib_times(*moves, *same, old);
    }
    shell("rm -rf '" + dir + "'");
    return 0;
}
