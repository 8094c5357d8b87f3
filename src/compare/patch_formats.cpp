// Writing VCDIFF, BPS and IPS patches from an edit script.
#include "patch_formats.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace {

// The steps one VCDIFF window gathers at most, so that a window of many tiny
// steps holds no more memory than one of plain bytes.
constexpr size_t VCDIFF_WINDOW_STEPS = size_t{1} << 16;
// Read size for B's added bytes and for the checksums.
constexpr size_t PATCH_CHUNK = size_t{1} << 20;
// VCDIFF's default code table: ADD and COPY (mode VCD_SELF) with their size
// given after the code, and the codes that carry a small size themselves
// (ADD of 1 to 17 bytes, COPY of 4 to 18).
constexpr uint8_t VCD_ADD_SIZED = 1;
constexpr uint8_t VCD_COPY_SIZED = 19;
constexpr uint64_t VCD_ADD_SMALL_MAX = 17;
constexpr uint64_t VCD_COPY_SMALL_MIN = 4;
constexpr uint64_t VCD_COPY_SMALL_MAX = 18;
constexpr uint8_t VCD_SOURCE = 0x01;
// An IPS record may not start at this offset: its bytes spell "EOF".
constexpr uint64_t IPS_EOF_OFFSET = 0x454f46;
constexpr size_t IPS_MAX_RECORD = 0xffff;
// Equal bytes that an IPS run record replaces: shorter runs cost more as
// records of their own than as literal bytes.
constexpr size_t IPS_MIN_RUN = 16;

using crc_tables = std::array<std::array<uint32_t, 256>, 8>;

// Tables for CRC-32 eight bytes at a time.
crc_tables make_crc_tables() {
    crc_tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
        }
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        for (size_t k = 1; k < 8; ++k) {
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
        }
    }
    return t;
}

const crc_tables CRC_TABLES = make_crc_tables();

// Hands bytes to the sink, counting them and, for BPS, its checksum.
bool emit(patch_writer &w, const uint8_t *bytes, size_t n) {
    if (w.write_failed) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    if (w.format == patch_format::bps) {
        w.patch_crc = crc32_update(w.patch_crc, bytes, n);
    }
    if (!w.sink(bytes, n)) {
        w.write_failed = true;
        return false;
    }
    w.written += n;
    return true;
}

bool emit(patch_writer &w, const std::vector<uint8_t> &bytes) {
    return emit(w, bytes.data(), bytes.size());
}

// Reads n bytes of one side at an offset; false (with the error noted) when
// they are not all there.
bool read_exactly(patch_writer &w, int side, uint8_t *buffer, size_t n, uint64_t offset) {
    int error = 0;
    const size_t got = pread_full(side == 0 ? w.fd_a : w.fd_b, buffer, n, offset, &error);
    if (got == n) {
        return true;
    }
    w.read_error = error != 0 ? error : EIO;
    w.read_side = side;
    return false;
}

// Writes out the VCDIFF window gathered, if any.
bool vcdiff_flush(patch_writer &w) {
    if (w.window.empty()) {
        return true;
    }
    const uint64_t lo = w.source_lo;
    const uint64_t hi = w.source_hi;
    std::vector<uint8_t> instructions;
    std::vector<uint8_t> addresses;
    for (const edit_step &s : w.window) {
        if (!s.copy && s.length <= VCD_ADD_SMALL_MAX) {
            instructions.push_back(static_cast<uint8_t>(VCD_ADD_SIZED + s.length));
        } else if (s.copy && s.length >= VCD_COPY_SMALL_MIN && s.length <= VCD_COPY_SMALL_MAX) {
            instructions.push_back(
                static_cast<uint8_t>(VCD_COPY_SIZED + 1 + s.length - VCD_COPY_SMALL_MIN));
        } else {
            instructions.push_back(s.copy ? VCD_COPY_SIZED : VCD_ADD_SIZED);
            put_vcdiff_number(instructions, s.length);
        }
        if (s.copy) {
            put_vcdiff_number(addresses, s.from - lo);
        }
    }
    std::vector<uint8_t> delta;
    put_vcdiff_number(delta, w.window_target);
    delta.push_back(0); // no section is compressed
    put_vcdiff_number(delta, w.data.size());
    put_vcdiff_number(delta, instructions.size());
    put_vcdiff_number(delta, addresses.size());
    std::vector<uint8_t> head;
    if (lo < hi) {
        head.push_back(VCD_SOURCE);
        put_vcdiff_number(head, hi - lo);
        put_vcdiff_number(head, lo);
    } else {
        head.push_back(0);
    }
    put_vcdiff_number(head, delta.size() + w.data.size() + instructions.size() + addresses.size());
    const bool ok = emit(w, head) && emit(w, delta) && emit(w, w.data) && emit(w, instructions) &&
                    emit(w, addresses);
    w.window.clear();
    w.data.clear();
    w.window_target = 0;
    w.source_lo = UINT64_MAX;
    w.source_hi = 0;
    return ok;
}

// Whether a copy from `from` keeps the window's source segment within one
// window's size, so that no decoder must hold a large stretch of A at once.
bool fits_source_span(const patch_writer &w, uint64_t from, uint64_t length) {
    const uint64_t lo = std::min(w.source_lo, from);
    const uint64_t hi = std::max(w.source_hi, from + length);
    return hi - lo <= VCDIFF_WINDOW;
}

bool vcdiff_step(patch_writer &w, const edit_step &step) {
    uint64_t from = step.from;
    uint64_t left = step.length;
    while (left > 0) {
        if (w.window_target == VCDIFF_WINDOW || w.window.size() == VCDIFF_WINDOW_STEPS) {
            if (!vcdiff_flush(w)) {
                return false;
            }
        }
        const uint64_t n = std::min(left, VCDIFF_WINDOW - w.window_target);
        if (step.copy && !fits_source_span(w, from, n)) {
            if (!vcdiff_flush(w)) {
                return false;
            }
            continue;
        }
        if (!step.copy) {
            const size_t old = w.data.size();
            w.data.resize(old + static_cast<size_t>(n));
            if (!read_exactly(w, 1, w.data.data() + old, static_cast<size_t>(n), from)) {
                return false;
            }
        }
        if (step.copy) {
            w.source_lo = std::min(w.source_lo, from);
            w.source_hi = std::max(w.source_hi, from + n);
        }
        w.window.push_back({step.copy, from, n});
        w.window_target += n;
        from += n;
        left -= n;
    }
    return true;
}

bool bps_step(patch_writer &w, const edit_step &step) {
    std::vector<uint8_t> head;
    if (step.copy && step.from == w.target) {
        put_bps_number(head, (step.length - 1) << 2);
        return emit(w, head);
    }
    if (step.copy) {
        put_bps_number(head, ((step.length - 1) << 2) | 2);
        const bool back = step.from < w.source_relative;
        const uint64_t distance =
            back ? w.source_relative - step.from : step.from - w.source_relative;
        put_bps_number(head, (distance << 1) | (back ? 1 : 0));
        w.source_relative = step.from + step.length;
        return emit(w, head);
    }
    put_bps_number(head, ((step.length - 1) << 2) | 1);
    if (!emit(w, head)) {
        return false;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(step.length, PATCH_CHUNK)));
    for (uint64_t done = 0; done < step.length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(step.length - done, buffer.size()));
        if (!read_exactly(w, 1, buffer.data(), n, step.from + done) || !emit(w, buffer.data(), n)) {
            return false;
        }
        done += n;
    }
    return true;
}

// One IPS record of literal bytes, or of a run of one byte (`run` > 0), at an
// offset other than the one that reads as "EOF".
bool ips_record(patch_writer &w, uint64_t offset, const uint8_t *bytes, size_t n, size_t run) {
    std::vector<uint8_t> r{static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                           static_cast<uint8_t>(offset)};
    if (run > 0) {
        r.insert(r.end(),
                 {0, 0, static_cast<uint8_t>(run >> 8), static_cast<uint8_t>(run), bytes[0]});
        return emit(w, r);
    }
    r.push_back(static_cast<uint8_t>(n >> 8));
    r.push_back(static_cast<uint8_t>(n));
    return emit(w, r) && emit(w, bytes, n);
}

// A record of B's bytes at an offset (a run when `run` > 0): one that would
// start at the "EOF" offset starts a byte earlier instead, with B's byte there.
bool ips_put(patch_writer &w, uint64_t offset, const uint8_t *bytes, size_t n, size_t run) {
    if (offset != IPS_EOF_OFFSET) {
        return ips_record(w, offset, bytes, n, run);
    }
    uint8_t two[2];
    if (!read_exactly(w, 1, two, 1, offset - 1)) {
        return false;
    }
    two[1] = bytes[0];
    if (!ips_record(w, offset - 1, two, 2, 0)) {
        return false;
    }
    if (run > 1) {
        return ips_record(w, offset + 1, bytes, 1, run - 1);
    }
    return run != 0 || n == 1 || ips_record(w, offset + 1, bytes + 1, n - 1, 0);
}

bool ips_step(patch_writer &w, const edit_step &step) {
    if (step.copy) {
        if (step.from != w.target) {
            w.write_failed = true; // an edit IPS cannot say: the caller chose the wrong script
            return false;
        }
        return true;
    }
    std::vector<uint8_t> buffer(
        static_cast<size_t>(std::min<uint64_t>(step.length, IPS_MAX_RECORD)));
    for (uint64_t done = 0; done < step.length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(step.length - done, buffer.size()));
        const uint64_t at = w.target + done;
        if (!read_exactly(w, 1, buffer.data(), n, step.from + done)) {
            return false;
        }
        size_t literal = 0; // where the literal bytes not yet written begin
        for (size_t i = 0; i < n;) {
            size_t run = 1;
            while (i + run < n && buffer[i + run] == buffer[i]) {
                ++run;
            }
            if (run < IPS_MIN_RUN) {
                i += run;
                continue;
            }
            if ((i > literal &&
                 !ips_put(w, at + literal, buffer.data() + literal, i - literal, 0)) ||
                !ips_put(w, at + i, buffer.data() + i, 1, run)) {
                return false;
            }
            i += run;
            literal = i;
        }
        if (n > literal && !ips_put(w, at + literal, buffer.data() + literal, n - literal, 0)) {
            return false;
        }
        done += n;
    }
    return true;
}

// The CRC-32 of a whole side; false (with the error noted) on a read error.
bool file_crc(patch_writer &w, int side, uint64_t size, uint32_t &crc) {
    const int error = file_crc32(side == 0 ? w.fd_a : w.fd_b, size, crc);
    if (error != 0) {
        w.read_error = error;
        w.read_side = side;
    }
    return error == 0;
}

void put_le32(std::vector<uint8_t> &out, uint32_t v) {
    for (int k = 0; k < 4; ++k) {
        out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
}

} // namespace

bool parse_patch_format(std::string_view name, patch_format &format) {
    if (name == "vcdiff") {
        format = patch_format::vcdiff;
    } else if (name == "bps") {
        format = patch_format::bps;
    } else if (name == "ips") {
        format = patch_format::ips;
    } else {
        return false;
    }
    return true;
}

std::string patch_refusal(patch_format format, uint64_t size_a, uint64_t size_b) {
    if (format != patch_format::ips) {
        return {};
    }
    if (size_a > IPS_MAX_SIZE || size_b > IPS_MAX_SIZE) {
        return "IPS offsets have 24 bits: it cannot patch files over 16 MiB";
    }
    if (size_b < size_a) {
        return "IPS cannot shorten a file, and the second file is shorter";
    }
    return {};
}

int file_crc32(int fd, uint64_t size, uint32_t &crc) {
    std::vector<uint8_t> buffer(PATCH_CHUNK);
    crc = 0;
    for (uint64_t done = 0; done < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size - done, buffer.size()));
        int error = 0;
        if (pread_full(fd, buffer.data(), n, done, &error) != n) {
            return error != 0 ? error : EIO;
        }
        crc = crc32_update(crc, buffer.data(), n);
        done += n;
    }
    return 0;
}

uint32_t crc32_update(uint32_t crc, const uint8_t *bytes, size_t n) {
    const crc_tables &t = CRC_TABLES;
    uint32_t c = ~crc;
    while (n >= 8) {
        const uint32_t lo = c ^ (uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                 uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
        c = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
            t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
        bytes += 8;
        n -= 8;
    }
    while (n-- > 0) {
        c = t[0][(c ^ *bytes++) & 0xff] ^ (c >> 8);
    }
    return ~c;
}

void put_vcdiff_number(std::vector<uint8_t> &out, uint64_t value) {
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (n > 1) {
        out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    }
    out.push_back(groups[0]);
}

void put_bps_number(std::vector<uint8_t> &out, uint64_t value) {
    for (;;) {
        const auto x = static_cast<uint8_t>(value & 0x7f);
        value >>= 7;
        if (value == 0) {
            out.push_back(static_cast<uint8_t>(0x80 | x));
            return;
        }
        out.push_back(x);
        --value;
    }
}

void edits_before(const aligned_region &r, uint64_t &a_next, uint64_t &b_next,
                  std::vector<edit_step> &out) {
    const uint64_t equal_a = r.a >= a_next ? r.a - a_next : 0;
    const uint64_t equal_b = r.b >= b_next ? r.b - b_next : 0;
    if (equal_b > 0) {
        // Between regions both sides run equal side by side; should they
        // ever not, B's bytes are added as they are, which is always right.
        out.push_back(equal_a == equal_b ? edit_step{true, a_next, equal_b}
                                         : edit_step{false, b_next, equal_b});
    }
    if (r.b_length > 0) {
        out.push_back({false, r.b, r.b_length});
    }
    a_next = r.a + r.a_length;
    b_next = r.b + r.b_length;
}

void add_with_blocks(const edit_step &add, const std::vector<source_block> &blocks, size_t &next,
                     std::vector<edit_step> &out) {
    uint64_t at = add.from;
    const uint64_t end = add.from + add.length;
    while (next < blocks.size() && blocks[next].b + blocks[next].length <= at) {
        ++next;
    }
    for (size_t k = next; k < blocks.size() && blocks[k].b < end; ++k) {
        const source_block &block = blocks[k];
        const uint64_t lo = std::max(at, block.b);
        const uint64_t hi = std::min(end, block.b + block.length);
        if (lo >= hi) {
            continue;
        }
        if (lo > at) {
            out.push_back({false, at, lo - at});
        }
        out.push_back({true, block.a + (lo - block.b), hi - lo});
        at = hi;
    }
    if (at < end) {
        out.push_back({false, at, end - at});
    }
}

bool patch_begin(patch_writer &w) {
    switch (w.format) {
    case patch_format::vcdiff: {
        static const uint8_t header[] = {0xd6, 0xc3, 0xc4, 0x00, 0x00};
        return emit(w, header, sizeof header);
    }
    case patch_format::bps: {
        std::vector<uint8_t> header{'B', 'P', 'S', '1'};
        put_bps_number(header, w.size_a);
        put_bps_number(header, w.size_b);
        put_bps_number(header, 0); // no metadata
        return emit(w, header);
    }
    case patch_format::ips: {
        static const uint8_t header[] = {'P', 'A', 'T', 'C', 'H'};
        return emit(w, header, sizeof header);
    }
    }
    return false;
}

bool patch_step(patch_writer &w, const edit_step &step) {
    if (w.write_failed || w.read_error != 0) {
        return false;
    }
    if (step.length == 0) {
        return true;
    }
    bool ok = false;
    switch (w.format) {
    case patch_format::vcdiff:
        ok = vcdiff_step(w, step);
        break;
    case patch_format::bps:
        ok = bps_step(w, step);
        break;
    case patch_format::ips:
        ok = ips_step(w, step);
        break;
    }
    if (ok) {
        w.target += step.length;
    }
    return ok;
}

bool patch_end(patch_writer &w) {
    if (w.write_failed || w.read_error != 0) {
        return false;
    }
    switch (w.format) {
    case patch_format::vcdiff: {
        if (w.target == 0) {
            // An empty B still needs a window: a decoder takes a delta with
            // none for one that was cut short.
            static const uint8_t empty_window[] = {0, 5, 0, 0, 0, 0, 0};
            return emit(w, empty_window, sizeof empty_window);
        }
        return vcdiff_flush(w);
    }
    case patch_format::bps: {
        uint32_t crc_a = w.crc_a;
        uint32_t crc_b = w.crc_b;
        if (!w.checksums_given &&
            (!file_crc(w, 0, w.size_a, crc_a) || !file_crc(w, 1, w.size_b, crc_b))) {
            return false;
        }
        std::vector<uint8_t> tail;
        put_le32(tail, crc_a);
        put_le32(tail, crc_b);
        if (!emit(w, tail)) {
            return false;
        }
        tail.clear();
        put_le32(tail, w.patch_crc);
        return emit(w, tail);
    }
    case patch_format::ips: {
        static const uint8_t end[] = {'E', 'O', 'F'};
        return emit(w, end, sizeof end);
    }
    }
    return false;
}
