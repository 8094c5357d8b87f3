// Fuzz target: the map states and the difference search on two arbitrary
// short files, against the rules read literally (stream reads of each cell's
// run; a scan of every offset).
#include "viewer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) {
        abort();
    }
}

int memory_file(const std::string &bytes) {
    const int fd = memfd_create("fuzz", 0);
    check(fd >= 0);
    check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    return fd;
}

// The cell states as the streams deliver them, cell by cell.
std::vector<uint8_t> states_by_streams(const std::string &a, const std::string &b, int count,
                                       uint64_t cell_size, uint64_t long_cells) {
    std::vector<uint8_t> states(static_cast<size_t>(count), CELL_NO_DATA);
    FILE *sa = fmemopen(const_cast<char *>(a.data()), a.size(), "rb");
    FILE *sb = fmemopen(const_cast<char *>(b.data()), b.size(), "rb");
    std::vector<char> ba(cell_size + 1), bb(cell_size + 1);
    for (int i = 0; i < count; ++i) {
        const size_t n = cell_size + (static_cast<uint64_t>(i) < long_cells ? 1 : 0);
        const bool got_a = sa != nullptr && n > 0 && fread(ba.data(), n, 1, sa) == 1;
        const bool got_b = sb != nullptr && n > 0 && fread(bb.data(), n, 1, sb) == 1;
        if (!got_a && !got_b) {
            break;
        }
        states[static_cast<size_t>(i)] =
            got_a != got_b || memcmp(ba.data(), bb.data(), n) != 0 ? CELL_DIFFERENT : CELL_SAME;
    }
    if (sa != nullptr) {
        fclose(sa);
    }
    if (sb != nullptr) {
        fclose(sb);
    }
    return states;
}

bool differs(const std::string &a, const std::string &b, uint64_t p) {
    const bool has_a = p < a.size();
    const bool has_b = p < b.size();
    return has_a != has_b || (has_a && a[p] != b[p]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const int count = 1 + data[0] % 64;
    const size_t chunk = size_t{1} << (data[1] % 13);
    const uint64_t top = data[2];
    const size_t split = data[3] % (size - 3);
    const std::string body(reinterpret_cast<const char *>(data + 4), size - 4);
    const std::string a = body.substr(0, std::min(split, body.size()));
    const std::string b = body.substr(std::min(split, body.size()));
    const int fd_a = memory_file(a);
    const int fd_b = memory_file(b);

    const uint64_t max_size = std::max(a.size(), b.size());
    const uint64_t cell_size = max_size / static_cast<uint64_t>(count);
    const uint64_t long_cells = max_size % static_cast<uint64_t>(count);
    const auto states = compute_cell_states(fd_a, fd_b, count, cell_size, long_cells, chunk);
    check(states && *states == states_by_streams(a, b, count, cell_size, long_cells));

    for (bool forward : {true, false}) {
        const search_result r = find_difference(fd_a, fd_b, top, forward, chunk);
        long want = -1;
        const auto starts = [&](uint64_t p) {
            return differs(a, b, p) && (p == 0 || !differs(a, b, p - 1));
        };
        if (forward) {
            for (uint64_t p = top + 1; p < max_size && want < 0; ++p) {
                want = starts(p) ? static_cast<long>(p) : -1;
            }
        } else {
            for (uint64_t p = std::min(top, max_size); p-- > 0 && want < 0;) {
                want = starts(p) ? static_cast<long>(p) : -1;
            }
        }
        check(want < 0
                  ? r.outcome == search_outcome::none && r.offset == top
                  : r.outcome == search_outcome::found && r.offset == static_cast<uint64_t>(want));
    }
    close(fd_a);
    close(fd_b);
    return 0;
}
