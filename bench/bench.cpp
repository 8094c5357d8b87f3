// Benchmarks: time to the first complete screen against a full comparison by
// `cmp -l | wc -l`, peak memory, and CPU, instructions and bytes written to
// the terminal per key against vbindiff (the last two counted under
// valgrind), all measured in the same run. Prints figures and ratios;
// asserts nothing.
#include "fixtures.h"
#include "term_session.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
constexpr uint64_t MIB = uint64_t{1} << 20;
constexpr uint64_t GIB = uint64_t{1} << 30;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Writes `size` pseudo-random bytes, the same for the same seed.
void random_file(const std::string &path, uint64_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint64_t> block(MIB / 8);
    FILE *out = fopen(path.c_str(), "wb");
    for (uint64_t done = 0; done < size; done += MIB) {
        for (uint64_t &word : block) {
            word = random();
        }
        fwrite(block.data(), 1, std::min<uint64_t>(MIB, size - done), out);
    }
    fclose(out);
}

void copy_prefix(const std::string &from, const std::string &to, uint64_t size) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    std::vector<char> buffer(MIB);
    for (uint64_t done = 0; done < size; done += MIB) {
        in.read(buffer.data(), static_cast<std::streamsize>(MIB));
        out.write(buffer.data(),
                  static_cast<std::streamsize>(std::min<uint64_t>(MIB, size - done)));
    }
}

void sparse_file(const std::string &path, uint64_t size) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        perror("ftruncate");
    }
    close(fd);
}

// Reads files through so that their pages are cached before a timed round.
void warm(const std::vector<std::string> &paths) {
    std::vector<char> buffer(4 * MIB);
    for (const std::string &p : paths) {
        const int fd = open(p.c_str(), O_RDONLY);
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        close(fd);
    }
}

double time_command(const std::string &command) {
    const auto start = clock_type::now();
    if (system(command.c_str()) != 0) {
        fprintf(stderr, "warning: %s failed\n", command.c_str());
    }
    return seconds_since(start);
}

bool first_screen_done(const term_session &t) {
    return t.text(t.rows() - 1, 2, 5) == "Quit:";
}

uint64_t cpu_ns(int pid);

// Time until the first screen is drawn; with `cpu`, also the CPU time the
// program took for it.
double time_first_screen(const std::string &a, const std::string &b, int rows, int cols,
                         const char *program = nullptr, double *cpu = nullptr) {
    const auto start = clock_type::now();
    term_session t({a, b}, rows, cols, "screen-256color", {}, program);
    if (!t.wait_until([&] { return first_screen_done(t); }, 600000)) {
        fprintf(stderr, "warning: no first screen\n");
    }
    // wait_until settles for a moment after the screen is complete; take that off.
    const double elapsed = seconds_since(start) - 0.05;
    if (cpu != nullptr) {
        *cpu = static_cast<double>(cpu_ns(t.pid())) / 1e9;
    }
    t.send("q");
    t.wait_exit();
    return elapsed;
}

uint64_t status_field(int pid, const char *key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::strtoull(line.c_str() + strlen(key), nullptr, 10);
        }
    }
    return 0;
}

uint64_t cpu_ns(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    uint64_t ns = 0;
    in >> ns;
    return ns;
}

// Peak resident memory (VmHWM, KiB) of bivisor after its first screen.
uint64_t peak_memory(const std::string &a, const std::string &b, int rows, int cols) {
    term_session t({a, b}, rows, cols);
    t.wait_until([&] { return first_screen_done(t); }, 600000);
    t.press(std::string(keys::DOWN) + std::string(keys::PAGE_DOWN) + "v");
    const uint64_t kib = status_field(t.pid(), "VmHWM:");
    t.send("q");
    t.wait_exit();
    return kib;
}

// CPU time per key, in microseconds, over `count` keys sent one at a time,
// each after the previous redraw has reached the terminal.
double cpu_per_key(term_session &t, std::string_view key, int count) {
    const uint64_t before = cpu_ns(t.pid());
    for (int i = 0; i < count; ++i) {
        t.press(key, 30);
    }
    return static_cast<double>(cpu_ns(t.pid()) - before) / count / 1000.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct key_costs {
    double page_down_full;
    double arrow_mixed;
    double vbindiff_down;
    double redraw_full; // a key that changes nothing: the cost of a redraw alone
};

// For each pair, bivisor (mixed view and full view) and vbindiff run side by
// side at 250 x 80. Keys are measured in batches that take turns over all the
// programs and pairs, and the median batch counts, so that a busy moment of
// the machine does not fall on one program or one pair only.
std::vector<key_costs> key_costs_for(const std::vector<std::pair<std::string, std::string>> &pairs,
                                     const char *program = nullptr) {
    constexpr int BATCHES = 9;
    constexpr int KEYS = 20;
    struct sessions {
        std::unique_ptr<term_session> mixed, full, reference;
        std::vector<double> arrow, page, down, redraw;
    };
    std::vector<sessions> all;
    for (const auto &[a, b] : pairs) {
        warm({a, b});
        sessions s;
        s.mixed =
            std::make_unique<term_session>(std::vector<std::string>{a, b}, 80, 250,
                                           "screen-256color", std::vector<std::string>{}, program);
        s.full =
            std::make_unique<term_session>(std::vector<std::string>{a, b}, 80, 250,
                                           "screen-256color", std::vector<std::string>{}, program);
        s.reference = std::make_unique<term_session>(std::vector<std::string>{a, b}, 80, 250,
                                                     "screen-256color", std::vector<std::string>{},
                                                     "/usr/bin/vbindiff");
        s.mixed->wait_until([&] { return first_screen_done(*s.mixed); }, 600000);
        s.full->wait_until([&] { return first_screen_done(*s.full); }, 600000);
        s.full->press("v");
        s.reference->settle(500);
        all.push_back(std::move(s));
    }
    for (int i = 0; i < BATCHES; ++i) {
        for (sessions &s : all) {
            s.arrow.push_back(cpu_per_key(*s.mixed, keys::RIGHT, KEYS));
            s.page.push_back(cpu_per_key(*s.full, keys::PAGE_DOWN, KEYS));
            s.down.push_back(cpu_per_key(*s.reference, keys::DOWN, KEYS));
            s.redraw.push_back(cpu_per_key(*s.full, "x", KEYS));
        }
    }
    std::vector<key_costs> costs;
    for (sessions &s : all) {
        for (term_session *t : {s.mixed.get(), s.full.get(), s.reference.get()}) {
            t->send("q");
            t->wait_exit(2000);
        }
        costs.push_back({median(s.page), median(s.arrow), median(s.down), median(s.redraw)});
    }
    return costs;
}

// Time for "n" to search a pair with no difference to its end (the beep that
// says nothing was found marks the end).
double time_next_difference(const std::string &a, const std::string &b) {
    term_session t({a, b}, 25, 80);
    t.wait_until([&] { return first_screen_done(t); }, 600000);
    const auto beeps = [&] { return std::count(t.output().begin(), t.output().end(), '\a'); };
    const auto before = beeps();
    const auto start = clock_type::now();
    t.send("n");
    t.wait_until([&] { return beeps() > before; }, 600000);
    const double elapsed = seconds_since(start) - 0.05;
    t.send("q");
    t.wait_exit();
    return elapsed;
}

// vbindiff's next difference (Enter) on the same pair: from the key until
// its screen has been quiet for a moment.
double time_vbindiff_next(const std::string &a, const std::string &b) {
    term_session t({a, b}, 25, 80, "screen-256color", {}, "/usr/bin/vbindiff");
    t.settle(500);
    const size_t before = t.output().size();
    const auto start = clock_type::now();
    t.send("\r");
    t.wait_until([&] { return t.output().size() > before; }, 600000);
    const double elapsed = seconds_since(start) - 0.05;
    t.send("q");
    t.wait_exit(2000);
    return elapsed;
}

// Time for a key sequence that ends in a search with no match: from the
// last key until the beep that says so.
double time_until_beep(const std::string &a, const std::string &b, const std::string &before,
                       const std::string &key) {
    term_session t({a, b}, 25, 80);
    t.wait_until([&] { return first_screen_done(t); }, 600000);
    t.press(before);
    const auto beeps = [&] { return std::count(t.output().begin(), t.output().end(), '\a'); };
    const auto count = beeps();
    const auto start = clock_type::now();
    t.send(key);
    t.wait_until([&] { return beeps() > count; }, 600000);
    const double elapsed = seconds_since(start) - 0.05;
    t.send("q");
    t.wait_exit();
    return elapsed;
}

// vbindiff's find of a text (F, T, the text, Enter) on the same pair: from
// Enter until the beep by which it says that it found nothing.
double time_vbindiff_find(const std::string &a, const std::string &b, const std::string &text) {
    term_session t({a, b}, 25, 80, "screen-256color", {}, "/usr/bin/vbindiff");
    t.settle(500);
    t.press("F");
    t.press("T");
    t.press(text);
    const auto beeps = [&] { return std::count(t.output().begin(), t.output().end(), '\a'); };
    const auto count = beeps();
    const auto start = clock_type::now();
    t.send("\r");
    t.wait_until([&] { return beeps() > count; }, 600000);
    const double elapsed = seconds_since(start) - 0.05;
    t.send("q");
    t.wait_exit(2000);
    return elapsed;
}

// Time for "a" from the start of a pair whose second file has bytes inserted:
// the alignment of the whole pair and the map's build over its positions,
// until the names row says that the view is aligned.
double time_align(const std::string &a, const std::string &b, const std::string &shown) {
    term_session t({a, b}, 25, 80);
    t.wait_until([&] { return first_screen_done(t); }, 600000);
    const auto start = clock_type::now();
    t.send("a");
    t.wait_until(
        [&] { return first_screen_done(t) && t.row_text(17).find(shown) != std::string::npos; },
        600000);
    const double elapsed = seconds_since(start) - 0.05;
    t.send("q");
    t.wait_exit();
    return elapsed;
}

void row(const char *what, double ours, double reference, const char *unit, double target) {
    printf("%-44s %10.3f %10.3f %s   ratio %.2f (target <= %.2f)\n", what, ours, reference, unit,
           ours / reference, target);
}

// ---- instructions and bytes per key, counted under valgrind ----------------------

constexpr const char *VALGRIND_PATH = "/usr/bin/valgrind";
constexpr const char *VBINDIFF_PATH = "/usr/bin/vbindiff";

// Whether the program waits for a key: asleep in a read of its standard
// input, which is how both bivisor and vbindiff wait in curses.
bool waiting_for_key(int pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream stat(proc + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= line.size() || line[name_end + 2] != 'S') {
        return false;
    }
    std::ifstream call(proc + "/syscall");
    long number = -1;
    std::string first_argument;
    return static_cast<bool>(call >> number >> first_argument) && number == SYS_read &&
           first_argument == "0x0";
}

// Reads the program's output until it has run since `ran` (its CPU time in
// ns before a key was sent) and waits for the next key again. A quiet moment
// alone is no proof: under valgrind a redraw can pause longer than any fixed
// quiet time, and a loaded machine can leave a key unread for a while.
void wait_for_answer(term_session &t, uint64_t ran) {
    do {
        t.settle(10, 600000);
    } while (t.running() && (cpu_ns(t.pid()) == ran || !waiting_for_key(t.pid())));
}

// The instructions in one part of a callgrind profile (the part's own total:
// callgrind sets its counters to zero after each part).
uint64_t callgrind_total(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("totals:", 0) == 0) {
            return std::strtoull(line.c_str() + 7, nullptr, 10);
        }
    }
    fprintf(stderr, "warning: no totals in %s\n", path.c_str());
    return 0;
}

struct key_counts {
    double instructions; // per key
    double bytes;        // written to the terminal, per key
};

struct counted_program {
    std::string path;
    bool bivisor;             // then waited for until its first screen is complete
    std::string_view prepare; // keys sent before the counted ones, or none
    std::string_view key;     // the counted key
};

constexpr int COUNTED_BATCHES = 5;
constexpr int COUNTED_KEYS = 10;

// Instructions and bytes to the terminal per key, for each program at
// 250 x 80 on the pair, counted over COUNTED_BATCHES batches of COUNTED_KEYS
// keys; the median batch counts. The programs run under callgrind, which
// writes a part of its profile each time the program enters read(): a
// program that waits for a key sits in a read, its part up to there written,
// so the parts written between two such moments hold exactly the
// instructions of the keys in between, whatever start-up did (its time-bound
// work differs from run to run). Keys go one at a time, each when the program
// waits again; the programs run side by side, a key sent to each in turn, to
// use the cores while one of them draws.
std::vector<key_counts> count_per_key(temp_dir &dir, const std::string &a, const std::string &b,
                                      const std::vector<counted_program> &programs) {
    struct counted_run {
        std::string profile;
        std::unique_ptr<term_session> t;
        int parts = 0; // parts of the profile written so far
        std::vector<double> instructions, bytes;
    };
    std::vector<counted_run> runs;
    for (const counted_program &p : programs) {
        counted_run r;
        r.profile = dir.path("callgrind." + std::to_string(runs.size()));
        r.t = std::make_unique<term_session>(
            std::vector<std::string>{"--tool=callgrind", "--log-file=" + r.profile + ".log",
                                     "--callgrind-out-file=" + r.profile,
                                     // the C library's read() under any of its names
                                     "--dump-before=read", "--dump-before=__read",
                                     "--dump-before=__libc_read", p.path, a, b},
            80, 250, "screen-256color", std::vector<std::string>{}, VALGRIND_PATH);
        runs.push_back(std::move(r));
    }
    const auto part = [](const counted_run &r, int n) {
        return r.profile + "." + std::to_string(n);
    };
    // The instructions in the parts written since the last call.
    const auto new_parts = [&](counted_run &r) {
        uint64_t sum = 0;
        while (access(part(r, r.parts + 1).c_str(), F_OK) == 0) {
            sum += callgrind_total(part(r, ++r.parts));
        }
        return sum;
    };
    // Sends each run its keys (none when empty), then waits for each to answer.
    const auto send_all = [&](const std::vector<std::string_view> &keys) {
        std::vector<uint64_t> ran;
        for (size_t i = 0; i < runs.size(); ++i) {
            ran.push_back(cpu_ns(runs[i].t->pid()));
            runs[i].t->send(keys[i]);
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            if (!keys[i].empty()) {
                wait_for_answer(*runs[i].t, ran[i]);
            }
        }
    };
    std::vector<std::string_view> prepare, key;
    for (size_t i = 0; i < runs.size(); ++i) {
        term_session &t = *runs[i].t;
        t.wait_until(
            [&] {
                return !t.running() || (!t.output().empty() && waiting_for_key(t.pid()) &&
                                        (!programs[i].bivisor || first_screen_done(t)));
            },
            600000);
        prepare.push_back(programs[i].prepare);
        key.push_back(programs[i].key);
    }
    send_all(prepare);
    for (counted_run &r : runs) {
        if (new_parts(r) == 0 && r.parts == 0) {
            fprintf(stderr, "warning: callgrind wrote no profile before a read\n");
        }
    }
    for (int batch = 0; batch < COUNTED_BATCHES; ++batch) {
        std::vector<size_t> written;
        for (counted_run &r : runs) {
            written.push_back(r.t->output().size());
        }
        for (int i = 0; i < COUNTED_KEYS; ++i) {
            send_all(key);
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            runs[i].instructions.push_back(static_cast<double>(new_parts(runs[i])));
            runs[i].bytes.push_back(static_cast<double>(runs[i].t->output().size() - written[i]));
        }
    }
    std::vector<key_counts> counts;
    for (counted_run &r : runs) {
        r.t->send("q");
        r.t->wait_exit(600000);
        counts.push_back({median(r.instructions) / COUNTED_KEYS, median(r.bytes) / COUNTED_KEYS});
    }
    return counts;
}

// The table of instructions and bytes to the terminal per key, bivisor
// beside vbindiff (whose key is Down for both of bivisor's).
void print_counted_keys(temp_dir &dir, const std::string &a, const std::string &b,
                        const char *program) {
    const std::string ours = program != nullptr ? program : bivisor_path();
    const std::vector<key_counts> counts = count_per_key(dir, a, b,
                                                         {{ours, true, "v", keys::PAGE_DOWN},
                                                          {ours, true, "", keys::RIGHT},
                                                          {VBINDIFF_PATH, false, "", keys::DOWN}});
    const key_counts &down = counts[2];
    printf("%-26s %32s   %28s\n", "Per key at 250 x 80", "instructions", "bytes to the terminal");
    printf("%-26s %12s %12s %6s   %9s %9s %8s\n", "", "bivisor", "vbindiff", "ratio", "bivisor",
           "vbindiff", "ratio");
    const auto line = [&](const char *what, const key_counts &k) {
        printf("%-26s %12.0f %12.0f %6.2f   %9.0f %9.0f %8.2f\n", what, k.instructions,
               down.instructions, k.instructions / down.instructions, k.bytes, down.bytes,
               k.bytes / down.bytes);
    };
    line("Page Down (full view)", counts[0]);
    line("Right arrow (mixed view)", counts[1]);
    printf("(vbindiff: Down; counted by callgrind, median of %d batches of %d keys)\n",
           COUNTED_BATCHES, COUNTED_KEYS);
}

} // namespace

// The costs per key alone, on smaller files (the cost per key does not
// depend on the size of the files): CPU time, then instructions and bytes to
// the terminal counted under valgrind: `bivisor_bench --keys [--bivisor PATH]`,
// where PATH is another bivisor binary to measure in place of this build's.
int keys_only(temp_dir &dir, const char *program) {
    const std::string a = dir.path("keys_a");
    const std::string b = dir.path("keys_b");
    const std::string prefix = dir.path("keys_prefix");
    random_file(a, 64 * MIB, 1);
    random_file(b, 64 * MIB, 1);
    copy_prefix(a, prefix, 40 * MIB);
    printf("bivisor: %s\n", program != nullptr ? program : bivisor_path());
    printf("CPU per key at 250 x 80 (microseconds, median of 9 batches of 20 keys)\n");
    const char *names[] = {"40 MiB vs 64 MiB", "64 MiB identical"};
    const std::vector<key_costs> costs = key_costs_for({{prefix, a}, {a, b}}, program);
    for (size_t i = 0; i < costs.size(); ++i) {
        printf("  %s\n", names[i]);
        row("    Page Down, full view vs vbindiff down", costs[i].page_down_full,
            costs[i].vbindiff_down, "us", 1.0);
        row("    Right arrow, mixed view vs vbindiff down", costs[i].arrow_mixed,
            costs[i].vbindiff_down, "us", 1.0);
        printf("    redraw alone, full view %10.3f us\n", costs[i].redraw_full);
    }
    printf("\n%s\n", names[0]);
    fflush(stdout);
    print_counted_keys(dir, prefix, a, program);
    return 0;
}

namespace {

// A copy of `from` with one byte changed every `gap` bytes or so (the gaps
// drawn at random between gap / 2 and 3 * gap / 2): a pair with scattered
// differences, each its own region when the gaps exceed 16.
void scattered_copy(const std::string &from, const std::string &to, uint64_t gap, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    std::vector<char> buffer(MIB);
    uint64_t next = gap / 2 + random() % gap;
    for (uint64_t done = 0; in; done += MIB) {
        in.read(buffer.data(), static_cast<std::streamsize>(MIB));
        const auto got = static_cast<uint64_t>(in.gcount());
        for (; next < done + got; next += gap / 2 + random() % gap) {
            buffer[next - done] = static_cast<char>(buffer[next - done] ^ 0x5a);
        }
        out.write(buffer.data(), static_cast<std::streamsize>(got));
    }
}

bool map_complete(const term_session &t) {
    return t.cell(t.rows() - 1, t.cols() - 1).bg == WHITE && first_screen_done(t);
}

// From a key until the bottom bar says what the key found.
double time_answer(term_session &t, const std::string &key) {
    t.press("x"); // clears the last message
    const auto start = clock_type::now();
    t.send(key);
    t.wait_until(
        [&] {
            const std::string said = bottom_text(t);
            return said.rfind("Region", 0) == 0 || said.rfind("No ", 0) == 0 ||
                   said.rfind("Differ", 0) == 0 || said.rfind("Identical", 0) == 0;
        },
        600000);
    return seconds_since(start) - 0.05;
}

// Peak resident memory (VmHWM, KiB) after the first screen, a resize, "n",
// "p" and "i".
uint64_t peak_memory_with_index(const std::string &a, const std::string &b, int rows, int cols) {
    term_session t({a, b}, rows, cols);
    t.wait_until([&] { return first_screen_done(t); }, 600000);
    t.resize(rows - 1, cols - 1);
    t.wait_until([&] { return map_complete(t); }, 600000);
    t.press("g50%\r");
    time_answer(t, "n");
    time_answer(t, "p");
    time_answer(t, "i");
    const uint64_t kib = status_field(t.pid(), "VmHWM:");
    t.send("q");
    t.wait_exit();
    return kib;
}

} // namespace

// The difference index: the first build as the reference, then a resize,
// "n", "p" and "i" from several offsets answered from the index, and peak
// memory: `bivisor_bench --index [--baseline PATH]`, where PATH is a bivisor
// built without the index, whose first build is timed beside ours.
int index_only(temp_dir &dir, const char *baseline) {
    const std::string big_a = dir.path("big_a");
    const std::string big_b = dir.path("big_b");
    const std::string rand_a = dir.path("rand_a");
    const std::string scattered = dir.path("scattered");
    const std::string dense = dir.path("dense");
    printf("preparing data in %s ...\n", dir.root().c_str());
    fflush(stdout);
    sparse_file(big_a, 5 * GIB);
    sparse_file(big_b, 5 * GIB);
    random_file(rand_a, GIB, 1);
    scattered_copy(rand_a, scattered, 4 * MIB, 2); // about 256 regions
    scattered_copy(rand_a, dense, 128, 3);         // about 8 million regions

    struct pair_case {
        const char *name;
        std::string a, b;
    };
    const pair_case pairs[] = {{"5 GiB sparse pair", big_a, big_b},
                               {"1 GiB, scattered differences", rand_a, scattered},
                               {"1 GiB, a difference every ~128 bytes", rand_a, dense}};
    for (const pair_case &p : pairs) {
        printf("\n%s\n", p.name);
        // The first build, ours and the baseline's, in turns; the best of
        // five, in time until drawn and in CPU time (less swayed by a busy
        // machine).
        double first = 1e9, first_cpu = 1e9, base = 1e9, base_cpu = 1e9;
        for (int i = 0; i < 5; ++i) {
            double cpu = 0;
            warm({p.a, p.b});
            first = std::min(first, time_first_screen(p.a, p.b, 25, 80, nullptr, &cpu));
            first_cpu = std::min(first_cpu, cpu);
            if (baseline != nullptr) {
                warm({p.a, p.b});
                base = std::min(base, time_first_screen(p.a, p.b, 25, 80, baseline, &cpu));
                base_cpu = std::min(base_cpu, cpu);
            }
        }
        if (baseline != nullptr) {
            row("  first build vs without the index (s)", first, base, "s", 1.10);
            row("  first build, CPU, vs without the index (s)", first_cpu, base_cpu, "s", 1.10);
        } else {
            printf("  %-42s %10.3f s, CPU %.3f s\n", "first build (s)", first, first_cpu);
        }
        warm({p.a, p.b});
        term_session t({p.a, p.b}, 25, 80);
        t.wait_until([&] { return first_screen_done(t); }, 600000);
        const size_t shown = t.output().size();
        const uint64_t cpu_before = cpu_ns(t.pid());
        const auto start = clock_type::now();
        t.resize(30, 100);
        t.wait_until([&] { return map_complete(t); }, 600000);
        const double resize = seconds_since(start) - 0.05;
        // The program waits 60 ms for the rest of a burst of resizes before
        // it builds: its CPU time is the work of the resize itself.
        const double resize_cpu = static_cast<double>(cpu_ns(t.pid()) - cpu_before) / 1e9;
        row("  resize to 100 x 30, CPU vs first build (s)", resize_cpu, first, "s", 0.05);
        printf("  %-42s %10.3f s (with the 60 ms wait for a burst)\n", "  resize, until drawn",
               resize);
        printf("  progress shown on the resize: %s\n",
               t.output().find("Comparing", shown) != std::string::npos ? "yes" : "no");
        for (const char *where : {"0", "10%", "50%", "90%"}) {
            t.press(std::string("g") + where + "\r");
            for (const char *key : {"n", "p", "i"}) {
                const double answer = time_answer(t, key);
                const std::string what = std::string("  \"") + key + "\" from " + where + " (s)";
                row(what.c_str(), answer, first, "s", 0.05);
            }
        }
        printf("  bottom bar after the last key: %s\n", bottom_text(t).c_str());
        t.send("q");
        t.wait_exit();
    }

    printf("\npeak resident memory after a resize, n, p and i\n");
    warm({rand_a, dense});
    printf("  %-42s %8" PRIu64 " KiB (target <= 40960)\n", "1 GiB, ~8 million regions, 300 x 100",
           peak_memory_with_index(rand_a, dense, 100, 300));
    warm({big_a, big_b});
    printf("  %-42s %8" PRIu64 " KiB (target <= 40960)\n", "5 GiB sparse pair, 300 x 100",
           peak_memory_with_index(big_a, big_b, 100, 300));
    return 0;
}

// ---- the parts of files: what reading them adds to --list ----------------------

// Writes a ustar archive of `members` members of `size` pseudo-random bytes
// each (the same for the same seed), or empty ones when size is 0.
void tar_file(const std::string &path, uint64_t members, uint32_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    FILE *out = fopen(path.c_str(), "wb");
    std::vector<char> data(size);
    for (uint64_t m = 0; m < members; ++m) {
        char header[512] = {};
        snprintf(header, 100, "dir/member%" PRIu64, m);
        snprintf(header + 100, 8, "%07o", 0644);
        snprintf(header + 124, 12, "%011o", static_cast<unsigned>(size));
        snprintf(header + 136, 12, "%011o", 0);
        header[156] = '0';
        memcpy(header + 257, "ustar\00000", 8);
        memset(header + 148, ' ', 8);
        unsigned sum = 0;
        for (const char c : header) {
            sum += static_cast<uint8_t>(c);
        }
        snprintf(header + 148, 8, "%06o", sum);
        fwrite(header, 1, 512, out);
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            const uint64_t word = random();
            memcpy(data.data() + i, &word, 8);
        }
        fwrite(data.data(), 1, data.size(), out);
        const uint64_t pad = (512 - size % 512) % 512;
        fwrite(std::string(pad, '\0').data(), 1, pad, out);
    }
    fwrite(std::string(1024, '\0').data(), 1, 1024, out);
    fclose(out);
}

// An ELF object of `sections` sections of `size` bytes each, through the assembler.
void elf_file(temp_dir &dir, const std::string &path, int sections, int size) {
    const std::string source = dir.path("sections.s");
    FILE *out = fopen(source.c_str(), "w");
    for (int i = 0; i < sections; ++i) {
        fprintf(out, ".section .s%d,\"a\"\n.fill %d,1,%d\n", i, size, i % 251);
    }
    fclose(out);
    if (system(("as -o '" + path + "' '" + source + "'").c_str()) != 0) {
        fprintf(stderr, "warning: as failed\n");
    }
    unlink(source.c_str());
}

// One run of bivisor with `args`, its output thrown away: wall time and CPU
// time (user and system, s) and peak resident memory (KiB).
struct run_cost {
    double wall = 0;
    double cpu = 0;
    uint64_t peak_kib = 0;
};

run_cost run_bivisor(const std::vector<std::string> &args) {
    const auto start = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char *> argv{const_cast<char *>(BIVISOR_PATH)};
        for (const std::string &a : args) {
            argv.push_back(const_cast<char *>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(BIVISOR_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run_cost cost;
    cost.wall = seconds_since(start);
    cost.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.peak_kib = static_cast<uint64_t>(usage.ru_maxrss);
    return cost;
}

// Changes the byte at `offset` of a file (the same call again puts it back).
void flip_byte(const std::string &path, uint64_t offset) {
    const int fd = open(path.c_str(), O_RDWR);
    unsigned char c = 0;
    if (fd < 0 || pread(fd, &c, 1, static_cast<off_t>(offset)) != 1) {
        fprintf(stderr, "warning: cannot change %s\n", path.c_str());
    } else {
        c ^= 0x5a;
        if (pwrite(fd, &c, 1, static_cast<off_t>(offset)) != 1) {
            fprintf(stderr, "warning: cannot change %s\n", path.c_str());
        }
    }
    if (fd >= 0) {
        close(fd);
    }
}

// `--list --parts` against `--list` over a pair: the medians of five rounds,
// each timing both one after the other, in wall time (the bound: the parts
// are read on a thread beside the scan) and in CPU time (what the second
// core spends on them).
void list_row(const char *what, const std::string &a, const std::string &b) {
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    for (int round = 0; round < 5; ++round) {
        for (int with = 0; with < 2; ++with) {
            warm({a, b});
            const run_cost c = with != 0 ? run_bivisor({"--list", "--parts", a, b})
                                         : run_bivisor({"--list", a, b});
            wall[with].push_back(c.wall);
            cpu[with].push_back(c.cpu);
        }
    }
    char label[96];
    snprintf(label, sizeof label, "%s, wall (s)", what);
    row(label, median(wall[1]), median(wall[0]), "s", 1.05);
    snprintf(label, sizeof label, "%s, CPU (s)", what);
    printf("%-44s %10.3f %10.3f s   ratio %.2f (both cores)\n", label, median(cpu[1]),
           median(cpu[0]), median(cpu[1]) / median(cpu[0]));
    fflush(stdout);
}

// The largest of a few big shared libraries this system may have, or empty.
std::string system_library() {
    std::string best;
    off_t best_size = 0;
    for (const char *path :
         {"/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1", "/usr/lib/x86_64-linux-gnu/libLLVM-14.so.1",
          "/usr/lib/llvm-14/lib/libclang-cpp.so.14", "/usr/lib/x86_64-linux-gnu/libicudata.so.72.1",
          "/usr/lib/x86_64-linux-gnu/libc.so.6"}) {
        struct stat st {};
        if (stat(path, &st) == 0 && st.st_size > best_size) {
            best = path;
            best_size = st.st_size;
        }
    }
    return best;
}

// Each pair differs in one byte near its end, so that the listing writes a
// line and waits for the parts of both files to name it.
void parts_figures(temp_dir &dir, const std::string &same_a, const std::string &same_b) {
    printf("\nreading parts: --list --parts against --list, median of 5 (s)\n");
    printf("%-44s %10s %10s\n", "", "--parts", "--list");
    fflush(stdout);
    const auto near_end = [](const std::string &path) {
        struct stat st {};
        stat(path.c_str(), &st);
        return static_cast<uint64_t>(st.st_size) - 4096;
    };
    flip_byte(same_b, near_end(same_b));
    list_row("1 GiB pair, no structure", same_a, same_b);
    flip_byte(same_b, near_end(same_b));
    {
        const std::string tar_a = dir.path("tar_a");
        const std::string tar_b = dir.path("tar_b");
        tar_file(tar_a, 4096, 256 * 1024, 7);
        tar_file(tar_b, 4096, 256 * 1024, 7);
        flip_byte(tar_b, near_end(tar_b));
        list_row("1 GiB tar pair, 4096 members", tar_a, tar_b);
        unlink(tar_a.c_str());
        unlink(tar_b.c_str());
    }
    {
        const std::string elf_a = dir.path("elf_a");
        const std::string elf_b = dir.path("elf_b");
        elf_file(dir, elf_a, 16384, 65536);
        elf_file(dir, elf_b, 16384, 65536);
        flip_byte(elf_b, near_end(elf_b) - 2 * MIB); // in the last sections
        list_row("1 GiB ELF pair, 16384 sections", elf_a, elf_b);
        unlink(elf_a.c_str());
        unlink(elf_b.c_str());
    }
    if (const std::string library = system_library(); !library.empty()) {
        // A real shared library against a copy with a byte changed.
        const std::string lib_b = dir.path("library_b");
        copy_prefix(library, lib_b, near_end(library) + 4096);
        flip_byte(lib_b, near_end(lib_b));
        char label[96];
        const char *base = strrchr(library.c_str(), '/');
        snprintf(label, sizeof label, "%.30s pair", base != nullptr ? base + 1 : library.c_str());
        list_row(label, library, lib_b);
        unlink(lib_b.c_str());
    }
    {
        // A million empty members: the table is cut at its bound.
        const std::string many = dir.path("many.tar");
        const std::string many_b = dir.path("many_b.tar");
        tar_file(many, 1000000, 0, 1);
        tar_file(many_b, 1000000, 0, 2);
        flip_byte(many_b, near_end(many_b));
        list_row("488 MiB tar, 1000000 empty members", many, many_b);
        printf("  peak memory, --list --parts:      %8" PRIu64 " KiB (target <= 40960)\n",
               run_bivisor({"--list", "--parts", many, many_b}).peak_kib);
        printf("  peak memory, viewer, 25 x 80:     %8" PRIu64 " KiB (target <= 40960)\n",
               peak_memory(many, many_b, 25, 80));
        unlink(many.c_str());
        unlink(many_b.c_str());
    }
}

int main(int argc, char **argv) {
    temp_dir dir;
    if (argc > 1 && std::string(argv[1]) == "--keys") {
        return keys_only(dir, argc > 3 && std::string(argv[2]) == "--bivisor" ? argv[3] : nullptr);
    }
    if (argc > 1 && std::string(argv[1]) == "--index") {
        return index_only(dir,
                          argc > 3 && std::string(argv[2]) == "--baseline" ? argv[3] : nullptr);
    }
    const std::string same_a = dir.path("same_a");
    const std::string same_b = dir.path("same_b");
    if (argc > 1 && std::string(argv[1]) == "--parts") {
        random_file(same_a, GIB, 1);
        random_file(same_b, GIB, 1);
        parts_figures(dir, same_a, same_b);
        return 0;
    }
    const std::string prefix = dir.path("prefix");
    const std::string big_a = dir.path("big_a");
    const std::string big_b = dir.path("big_b");
    printf("preparing data in %s ...\n", dir.root().c_str());
    fflush(stdout);
    random_file(same_a, GIB, 1);
    random_file(same_b, GIB, 1);
    copy_prefix(same_a, prefix, 600 * MIB);
    sparse_file(big_a, 5 * GIB);
    sparse_file(big_b, 5 * GIB);

    printf("\n%-44s %10s %10s\n", "", "bivisor", "reference");
    struct pair_case {
        const char *name;
        std::string a, b;
        double target;
    };
    const pair_case pairs[] = {
        {"first screen, identical 1 GiB pair (s)", same_a, same_b, 0.6},
        {"first screen, 1 GiB vs 600 MiB prefix (s)", same_a, prefix, 0.8},
        {"first screen, 5 GiB sparse pair (s)", big_a, big_b, 0.8},
    };
    for (const pair_case &p : pairs) {
        warm({p.a, p.b});
        const double reference =
            time_command("cmp -l '" + p.a + "' '" + p.b + "' 2>/dev/null | wc -l >/dev/null");
        warm({p.a, p.b});
        const double ours = time_first_screen(p.a, p.b, 25, 80);
        row(p.name, ours, reference, "s (vs cmp -l | wc -l)", p.target);
    }

    warm({same_a, same_b});
    const double cmp_time =
        time_command("cmp -l '" + same_a + "' '" + same_b + "' 2>/dev/null | wc -l >/dev/null");
    warm({same_a, same_b});
    const double next_time = time_next_difference(same_a, same_b);
    warm({same_a, same_b});
    const double vbindiff_time = time_vbindiff_next(same_a, same_b);
    row("\"n\", identical 1 GiB pair, none found (s)", next_time, cmp_time, "s (vs cmp -l | wc -l)",
        0.6);
    printf("%-44s %10.3f %10.3f s (vbindiff Enter)\n", "", next_time, vbindiff_time);

    // Find, with no match, over the identical pair.
    warm({same_a, same_b});
    const double find_time = time_until_beep(same_a, same_b, "/needle", "\r");
    warm({same_a, same_b});
    const double vbindiff_find = time_vbindiff_find(same_a, same_b, "needle");
    row("\"/\", identical 1 GiB pair, none found (s)", find_time, cmp_time, "s (vs cmp -l | wc -l)",
        0.6);
    printf("%-44s %10.3f %10.3f s (vbindiff F T)\n", "", find_time, vbindiff_find);

    // The listing for scripts over the identical pair.
    warm({same_a, same_b});
    const double list_time = time_command(std::string(BIVISOR_PATH) + " --list '" + same_a + "' '" +
                                          same_b + "' >/dev/null");
    row("--list, identical 1 GiB pair (s)", list_time, cmp_time, "s (vs cmp -l | wc -l)", 1.0);
    warm({same_a, same_b});
    const double loop_time =
        time_command(std::string(READ_LOOP_PATH) + " '" + same_a + "' '" + same_b + "' >/dev/null");
    row("", list_time, loop_time, "s (vs read+memcmp loop)", 1.5);
    // Against the loop where the pair differs: B a 600 MiB prefix of A.
    warm({same_a, prefix});
    const double list_prefix = time_command(std::string(BIVISOR_PATH) + " --list '" + same_a +
                                            "' '" + prefix + "' >/dev/null");
    warm({same_a, prefix});
    const double loop_prefix =
        time_command(std::string(READ_LOOP_PATH) + " '" + same_a + "' '" + prefix + "' >/dev/null");
    row("--list, 1 GiB vs 600 MiB prefix (s)", list_prefix, loop_prefix, "s (vs read+memcmp loop)",
        1.5);
    parts_figures(dir, same_a, same_b);

    // "a" on a pair whose second file has 512 bytes inserted at 600 MiB.
    const std::string inserted = dir.path("inserted");
    {
        copy_prefix(same_a, inserted, 600 * MIB);
        std::ofstream out(inserted, std::ios::binary | std::ios::app);
        out << std::string(512, '#');
        std::ifstream in(same_a, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(600 * MIB));
        out << in.rdbuf();
    }
    warm({same_a, inserted});
    const double cmp_inserted =
        time_command("cmp -l '" + same_a + "' '" + inserted + "' 2>/dev/null | wc -l >/dev/null");
    warm({same_a, inserted});
    const double align_time = time_align(same_a, inserted, " aligned");
    row("\"a\" and its map, 512 bytes in at 600 MiB (s)", align_time, cmp_inserted,
        "s (vs cmp -l | wc -l)", 3.0);
    unlink(inserted.c_str());

    printf("\npeak resident memory, 5 GiB sparse pair\n");
    for (const auto &[rows, cols] : {std::pair{16, 10}, std::pair{100, 300}}) {
        warm({big_a, big_b});
        printf("  %3d x %-3d  %8" PRIu64 " KiB (target <= 16384)\n", cols, rows,
               peak_memory(big_a, big_b, rows, cols));
    }

    printf("\nCPU per key at 250 x 80 (microseconds, median of 9 batches of 20 keys)\n");
    double costs_page[3] = {};
    const char *names[] = {"600 MiB vs 1 GiB", "1 GiB identical", "5 GiB sparse"};
    const std::vector<key_costs> costs =
        key_costs_for({{prefix, same_a}, {same_a, same_b}, {big_a, big_b}});
    for (int i = 0; i < 3; ++i) {
        costs_page[i] = costs[static_cast<size_t>(i)].page_down_full;
        printf("  %s\n", names[i]);
        row("    Page Down, full view vs vbindiff down",
            costs[static_cast<size_t>(i)].page_down_full,
            costs[static_cast<size_t>(i)].vbindiff_down, "us", 1.0);
        row("    Right arrow, mixed view vs vbindiff down",
            costs[static_cast<size_t>(i)].arrow_mixed, costs[static_cast<size_t>(i)].vbindiff_down,
            "us", 2.0);
    }
    const double low = *std::min_element(costs_page, costs_page + 3);
    const double high = *std::max_element(costs_page, costs_page + 3);
    printf("  Page Down cost spread over the three pairs: %.1f%% (target <= 10%%)\n",
           (high - low) / low * 100.0);

    // Counted under valgrind, whose start-up over a large pair would be slow,
    // on the smaller pair of --keys (the same bytes: the same seed).
    const std::string keys_a = dir.path("keys_a");
    const std::string keys_prefix = dir.path("keys_prefix");
    copy_prefix(same_a, keys_a, 64 * MIB);
    copy_prefix(same_a, keys_prefix, 40 * MIB);
    printf("\n40 MiB vs 64 MiB\n");
    fflush(stdout);
    print_counted_keys(dir, keys_prefix, keys_a, nullptr);
    return 0;
}
