// Fuzz target: the map states and the regions of differences on two
// arbitrary short files, shifted or not, against the rules read literally
// (stream reads of each cell's run; a walk over every offset).
#include "../tests/region_reference.h"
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

// The cell states position by position, for any shift: different when a
// position differs (a byte against a gap, or two different bytes), else no
// data when one holds neither side's byte, else the same.
std::vector<uint8_t> states_by_spans(const std::string &a, const std::string &b, int64_t shift,
                                     int count, uint64_t cell_size, uint64_t long_cells) {
    const std::vector<reference_position> positions = shifted_positions(a, b, shift);
    std::vector<uint8_t> states(static_cast<size_t>(count), CELL_NO_DATA);
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const size_t n = cell_size + (static_cast<uint64_t>(i) < long_cells ? 1 : 0);
        bool differ = false;
        bool gap = false;
        for (size_t p = start; p < start + n; ++p) {
            differ = differ || positions[p].a != positions[p].b;
            gap = gap || (positions[p].a < 0 && positions[p].b < 0);
        }
        if (n > 0) {
            states[static_cast<size_t>(i)] =
                differ ? CELL_DIFFERENT : (gap ? CELL_NO_DATA : CELL_SAME);
        }
        start += n;
    }
    return states;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5) {
        return 0;
    }
    const int count = 1 + data[0] % 64;
    const size_t chunk = size_t{1} << (data[1] % 13);
    const uint64_t top = data[2];
    const auto shift = static_cast<int64_t>(static_cast<int8_t>(data[4]));
    const size_t split = data[3] % (size - 4);
    const std::string body(reinterpret_cast<const char *>(data + 5), size - 5);
    const std::string a = body.substr(0, std::min(split, body.size()));
    const std::string b = body.substr(std::min(split, body.size()));
    const int fd_a = memory_file(a);
    const int fd_b = memory_file(b);

    // Unshifted, the states are those of stream reads cell by cell.
    uint64_t max_size = compared_extent(a.size(), b.size(), 0);
    uint64_t cell_size = max_size / static_cast<uint64_t>(count);
    uint64_t long_cells = max_size % static_cast<uint64_t>(count);
    auto states = compute_cell_states({fd_a, fd_b}, count, cell_size, long_cells, chunk);
    check(finished(states) &&
          states.value == states_by_streams(a, b, count, cell_size, long_cells));

    max_size = compared_extent(a.size(), b.size(), shift);
    cell_size = max_size / static_cast<uint64_t>(count);
    long_cells = max_size % static_cast<uint64_t>(count);
    states = compute_cell_states({fd_a, fd_b, shift}, count, cell_size, long_cells, chunk);
    check(finished(states) &&
          states.value == states_by_spans(a, b, shift, count, cell_size, long_cells));

    const std::vector<reference_region> regions = reference_regions(a, b, shift);
    pair_reader reader({fd_a, fd_b, shift}, chunk);
    std::vector<reference_region> scanned;
    scan_regions(reader, 0, reader.end(), [&](const region &g, bool ended) {
        if (ended) {
            scanned.push_back({g.start, g.last});
        }
        return true;
    });
    check(scanned == regions);
    long next = -1;
    long previous = -1;
    for (const reference_region &g : regions) {
        next = next < 0 && g.start > top ? static_cast<long>(g.start) : next;
        previous = g.start < top ? static_cast<long>(g.start) : previous;
    }
    const search_result n = next_region({fd_a, fd_b, shift}, top + 1, chunk);
    const search_result p = previous_region({fd_a, fd_b, shift}, top, chunk);
    check((n.found ? static_cast<long>(n.offset) : -1) == next);
    check((p.found ? static_cast<long>(p.offset) : -1) == previous);

    // The index of a pass with tiles of a few bytes and room for two
    // regions: the same regions, "n" and "p", and the states of another
    // partition from its tiles.
    const pair_source source{fd_a, fd_b, shift};
    auto pass = compare_pass(source, count, cell_size, long_cells, chunk, {},
                             {uint64_t{1} + data[0] % 7, 2 * sizeof(region)});
    check(finished(pass) && pass.value.index.counts.regions == regions.size());
    const numbered_region ni = next_indexed(pass.value.index, source, top + 1);
    const numbered_region pi = previous_indexed(pass.value.index, source, top);
    check((ni.found ? static_cast<long>(ni.where.start) : -1) == next);
    check((pi.found ? static_cast<long>(pi.where.start) : -1) == previous);
    check(!ni.found || (ni.where.last == regions[ni.number - 1].last &&
                        regions[ni.number - 1].start == ni.where.start));
    const int other = 1 + data[1] % 97;
    const uint64_t other_size = max_size / static_cast<uint64_t>(other);
    const uint64_t other_long = max_size % static_cast<uint64_t>(other);
    const auto from_tiles =
        states_from_index(pass.value.index, source, other, other_size, other_long);
    check(finished(from_tiles) &&
          from_tiles.value == states_by_spans(a, b, shift, other, other_size, other_long));
    close(fd_a);
    close(fd_b);
    return 0;
}
