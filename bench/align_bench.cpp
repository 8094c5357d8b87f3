// The alignment of the whole pair on generated 1 GiB pairs: its time against
// `cmp -l | wc -l` measured in the same run, its peak memory, and how well it
// lines the files up. Prints figures and ratios; asserts nothing.
#include "alignment.h"
#include "diff_index.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
constexpr uint64_t KIB = uint64_t{1} << 10;
constexpr uint64_t MIB = uint64_t{1} << 20;
constexpr uint64_t GIB = uint64_t{1} << 30;

std::string bench_dir;

std::string path(const std::string &name) {
    return bench_dir + "/" + name;
}

// Pseudo-random bytes, the same for the same seed.
struct noise {
    std::mt19937_64 random;
    explicit noise(uint64_t seed) : random(seed) {}
    std::string bytes(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; i += 8) {
            const uint64_t w = random();
            for (size_t k = 0; k < 8 && i + k < n; ++k) {
                s[i + k] = static_cast<char>(w >> (8 * k));
            }
        }
        return s;
    }
};

// Writes a file in pieces handed out by `next` until it returns an empty string.
template <typename F> void write_file(const std::string &name, F next) {
    FILE *out = fopen(path(name).c_str(), "wb");
    for (std::string part = next(); !part.empty(); part = next()) {
        fwrite(part.data(), 1, part.size(), out);
    }
    fclose(out);
}

// A file of `size` random bytes, written a MiB at a time.
void random_file(const std::string &name, uint64_t size, uint64_t seed) {
    noise n(seed);
    uint64_t done = 0;
    write_file(name, [&] {
        const uint64_t m = std::min(MIB, size - done);
        done += m;
        return n.bytes(static_cast<size_t>(m));
    });
}

// B made from A by `edit`, which is given each MiB of A and its offset.
template <typename F> void derived_file(const std::string &from, const std::string &name, F edit) {
    FILE *in = fopen(path(from).c_str(), "rb");
    std::string block(MIB, '\0');
    uint64_t offset = 0;
    write_file(name, [&]() -> std::string {
        const size_t got = fread(block.data(), 1, block.size(), in);
        if (got == 0) {
            return edit(std::string(), offset, true);
        }
        std::string out = edit(block.substr(0, got), offset, false);
        offset += got;
        return out;
    });
    fclose(in);
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Runs a shell command; its time and its peak resident memory in KiB.
std::pair<double, long> run_measured(const std::string &command) {
    const auto start = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {seconds_since(start), usage.ru_maxrss};
}

void warm(const std::vector<std::string> &names) {
    for (const std::string &n : names) {
        run_measured("cat '" + path(n) + "' >/dev/null");
    }
}

struct figures {
    std::vector<piece> pieces;
    alignment_counts counts;
    uint64_t size_a = 0;
    uint64_t size_b = 0;
    uint64_t same_offset = 0; // bytes that differ at the same offset, the longer tail included
};

figures measure(const std::string &a, const std::string &b) {
    figures f;
    const int fd_a = open(path(a).c_str(), O_RDONLY);
    const int fd_b = open(path(b).c_str(), O_RDONLY);
    f.size_a = static_cast<uint64_t>(lseek(fd_a, 0, SEEK_END));
    f.size_b = static_cast<uint64_t>(lseek(fd_b, 0, SEEK_END));
    f.pieces = align_files(fd_a, fd_b).value;
    const auto s = std::make_shared<const std::vector<stretch>>(
        alignment_stretches(f.pieces, f.size_a, f.size_b));
    // The one pass over the alignment's positions, with the map of a single cell.
    const diff_counts found =
        compare_pass({fd_a, fd_b, pairing(s)}, 1, position_count(*s), 0, size_t{1} << 20)
            .value.index.counts;
    f.counts = counts_of(*s, f.pieces.size(), found);
    close(fd_a);
    close(fd_b);
    return f;
}

uint64_t cmp_count(const std::string &a, const std::string &b) {
    const std::string command = "cmp -l '" + path(a) + "' '" + path(b) + "' 2>/dev/null | wc -l";
    FILE *p = popen(command.c_str(), "r");
    unsigned long long n = 0;
    if (fscanf(p, "%llu", &n) != 1) {
        n = 0;
    }
    pclose(p);
    return n;
}

// The time and memory of `bivisor --list --align`: the alignment and one
// pass over it, as the aligned view's first screen needs.
void timing_row(const char *what, const std::string &a, const std::string &b, double cmp_time) {
    warm({a, b});
    const auto [t, kib] = run_measured(std::string(BIVISOR_PATH) + " --list --align '" + path(a) +
                                       "' '" + path(b) + "' >/dev/null");
    printf("  %-34s %8.2f s  ratio %5.2f (target <= 3)   %6ld KiB (target <= 65536)\n", what, t,
           t / cmp_time, kib);
    fflush(stdout);
}

} // namespace

int main() {
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr ? tmp : "/tmp") + "/bivisor-align-bench-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    bench_dir = mkdtemp(name.data());
    printf("preparing 1 GiB pairs in %s ...\n", bench_dir.c_str());
    fflush(stdout);

    // A: random; B: a 100 KiB header put in front.
    random_file("a", GIB, 1);
    derived_file("a", "header",
                 [first = true](const std::string &block, uint64_t, bool end) mutable {
                     if (end) {
                         return std::string();
                     }
                     std::string out = first ? noise(2).bytes(100 * KIB) + block : block;
                     first = false;
                     return out;
                 });
    // B: 2,048 stretches of A replaced by other bytes, 1 to 64 bytes long, so
    // that cmp over this pair is one pass with little to print.
    derived_file("a", "replaced",
                 [n = noise(3)](const std::string &block, uint64_t, bool end) mutable {
                     if (end) {
                         return std::string();
                     }
                     std::string out = block;
                     for (int i = 0; i < 2; ++i) {
                         const size_t at = n.random() % out.size();
                         const size_t len = std::min<size_t>(1 + n.random() % 64, out.size() - at);
                         out.replace(at, len, n.bytes(len));
                     }
                     return out;
                 });
    // B: unrelated random data.
    random_file("unrelated", GIB, 4);
    // B: 65,000 small insertions (1 to 64 bytes) into A.
    derived_file("a", "insertions",
                 [n = noise(5)](const std::string &block, uint64_t, bool end) mutable {
                     if (end) {
                         return std::string();
                     }
                     std::string out;
                     size_t from = 0;
                     for (size_t at = n.random() % 16000; at < block.size();
                          at += 8000 + n.random() % 16000) {
                         out += block.substr(from, at - from);
                         out += n.bytes(1 + n.random() % 64);
                         from = at;
                     }
                     return out + block.substr(from);
                 });
    // A tar-like archive of 64 members of 4 to 28 MiB (512-byte headers, data,
    // zero padding); in B six members grew by whole blocks, as appended logs do.
    uint64_t grown = 0;
    uint64_t header_bytes_changed = 0;
    for (const bool second : {false, true}) {
        noise sizes(6);
        int member = 0;
        bool header = true;
        uint64_t size = 0;
        uint64_t more = 0;
        uint64_t written = 0;
        noise data(7);
        write_file(second ? "tar_b" : "tar_a", [&]() -> std::string {
            if (member == 64) {
                return std::string();
            }
            if (header) {
                size = 4 * MIB + sizes.random() % (24 * MIB);
                more = member % 10 == 5 ? (1 + sizes.random() % 2048) * 512 : 0;
                std::string h(512, '\0');
                const std::string text = "member" + std::to_string(member) + " size " +
                                         std::to_string(size + (second ? more : 0));
                h.replace(0, text.size(), text);
                if (second && more > 0) {
                    const std::string before =
                        "member" + std::to_string(member) + " size " + std::to_string(size);
                    for (size_t i = 0; i < text.size(); ++i) {
                        header_bytes_changed += i >= before.size() || before[i] != text[i];
                    }
                    grown += more;
                }
                header = false;
                written = 0;
                return h;
            }
            const uint64_t total = size + (second ? more : 0);
            const uint64_t m = std::min(MIB, total - written);
            // Grown data is the same data going on: both files draw the
            // member's bytes from one stream, B drawing further.
            std::string part = data.bytes(static_cast<size_t>(m));
            written += m;
            if (written == total) {
                if (!second && more > 0) {
                    data.bytes(static_cast<size_t>(more)); // B's further bytes, skipped
                }
                part += std::string((512 - total % 512) % 512, '\0');
                header = true;
                ++member;
            }
            return part;
        });
    }
    // Two builds of a small program, statically linked: the second with a
    // function added and a constant changed, as a program is rebuilt.
    for (const bool second : {false, true}) {
        FILE *c = fopen(path(second ? "prog_b.cpp" : "prog_a.cpp").c_str(), "w");
        fprintf(c, "#include <algorithm>\n#include <iostream>\n#include <regex>\n"
                   "#include <string>\n#include <vector>\n");
        if (second) {
            fprintf(c, "int extra(int x) { return x * 7 + 3; }\n");
        }
        fprintf(c,
                "int main(int argc, char **argv) {\n"
                "    std::vector<std::string> words(argv, argv + argc);\n"
                "    std::sort(words.begin(), words.end());\n"
                "    std::regex digits(\"[0-9]+\");\n"
                "    int n = %d;\n"
                "    for (const std::string &w : words) n += std::regex_search(w, digits);\n"
                "    std::cout << n %s << '\\n';\n"
                "    return 0;\n"
                "}\n",
                second ? 42 : 41, second ? "+ extra(argc)" : "");
        fclose(c);
    }
    run_measured("c++ -O2 -static -o '" + path("prog_a") + "' '" + path("prog_a.cpp") + "'");
    run_measured("c++ -O2 -static -o '" + path("prog_b") + "' '" + path("prog_b.cpp") + "'");

    // The reference: one pass of cmp over a pair with few differences.
    warm({"a", "replaced"});
    const double cmp_time =
        run_measured("cmp -l '" + path("a") + "' '" + path("replaced") + "' | wc -l >/dev/null")
            .first;
    printf("\nreference: cmp -l | wc -l, 1 GiB pair with bytes replaced: %.2f s\n", cmp_time);
    printf("bivisor --list --align (alignment and one pass over it), time and peak memory\n");
    timing_row("header inserted", "a", "header", cmp_time);
    timing_row("bytes replaced", "a", "replaced", cmp_time);
    timing_row("unrelated random", "a", "unrelated", cmp_time);
    timing_row("65,000 small insertions", "a", "insertions", cmp_time);
    timing_row("tar members grown", "tar_a", "tar_b", cmp_time);

    printf("\naccuracy\n");
    {
        const figures f = measure("a", "header");
        const bool exact = f.pieces.size() == 1 && f.pieces[0].a == 0 &&
                           f.pieces[0].b == 100 * KIB && f.pieces[0].length == GIB;
        printf("  header inserted: %zu piece(s), %s (target: 1 piece, exact)\n", f.pieces.size(),
               exact ? "exact" : "not exact");
    }
    {
        const figures f = measure("a", "replaced");
        printf("  bytes replaced: %zu piece(s), %" PRIu64 " inserted, %" PRIu64 " removed, %" PRIu64
               " changed (target: 1 piece, no gap)\n",
               f.pieces.size(), f.counts.inserted, f.counts.removed, f.counts.changed);
    }
    {
        const figures f = measure("a", "unrelated");
        printf("  unrelated random: %zu piece(s) (target: none)\n", f.pieces.size());
    }
    {
        const figures f = measure("a", "insertions");
        printf("  65,000 small insertions: %zu pieces, %" PRIu64 " inserted of %" PRIu64
               ", %" PRIu64 " removed, %" PRIu64 " changed\n",
               f.pieces.size(), f.counts.inserted, f.size_b - f.size_a, f.counts.removed,
               f.counts.changed);
    }
    {
        const figures f = measure("tar_a", "tar_b");
        const uint64_t mapped = f.size_b - f.counts.inserted - f.counts.changed;
        const uint64_t ideal = f.size_b - grown - header_bytes_changed;
        printf("  tar members grown: %zu pieces, B mapped %.4f%% (ideal %.4f%%)\n", f.pieces.size(),
               100.0 * static_cast<double>(mapped) / static_cast<double>(f.size_b),
               100.0 * static_cast<double>(ideal) / static_cast<double>(f.size_b));
    }
    {
        const figures f = measure("prog_a", "prog_b");
        const uint64_t at_same = cmp_count("prog_a", "prog_b") +
                                 (f.size_a > f.size_b ? f.size_a - f.size_b : f.size_b - f.size_a);
        const uint64_t aligned = f.counts.changed + f.counts.inserted + f.counts.removed;
        printf("  recompiled executable (%" PRIu64 " and %" PRIu64 " bytes): %zu pieces, %" PRIu64
               " bytes differ aligned, %" PRIu64
               " at the same offset: %.1fx fewer (target >= 10x)\n",
               f.size_a, f.size_b, f.pieces.size(), aligned, at_same,
               static_cast<double>(at_same) / static_cast<double>(std::max<uint64_t>(aligned, 1)));
    }
    run_measured("rm -rf '" + bench_dir + "'");
    return 0;
}
