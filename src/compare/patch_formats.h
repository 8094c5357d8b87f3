// Patches that turn A into B for other tools to apply: VCDIFF (RFC 3284,
// A as the source), BPS (the ROM patchers' format with CRC32 checks) and
// IPS (the older ROM format: B's bytes at 24-bit offsets). A patch is
// written from an edit script, steps in B's order that either copy A's
// bytes from anywhere in A or add B's own bytes, which the writer reads
// from B as it goes, so that memory stays small whatever the sizes.
#pragma once

#include "alignment.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class patch_format : uint8_t { vcdiff, bps, ips };

// The format a name given on the command line stands for; false for none.
bool parse_patch_format(std::string_view name, patch_format &format);

// The largest file IPS can patch: its offsets have 24 bits.
constexpr uint64_t IPS_MAX_SIZE = uint64_t{16} << 20;
// The target bytes one VCDIFF window makes at most: the decoder holds a window
// in memory, and many windows of this size cost a few bytes each.
constexpr uint64_t VCDIFF_WINDOW = uint64_t{8} << 20;

// Why a pair cannot be said in a format; empty when it can.
std::string patch_refusal(patch_format format, uint64_t size_a, uint64_t size_b);

// Takes the patch's bytes as they are made; false when they could not be
// written, which stops the writer.
using patch_sink = std::function<bool(const uint8_t *bytes, size_t n)>;

// One step of an edit script: copy A's bytes [from, from + length), or add
// B's bytes [from, from + length).
struct edit_step {
    bool copy;
    uint64_t from;
    uint64_t length;
    bool operator==(const edit_step &) const = default;
};

// A patch being written: the format, both files (read with pread, never
// moved), what has been made so far, and how writing went.
struct patch_writer {
    patch_format format = patch_format::vcdiff;
    int fd_a = -1;
    int fd_b = -1;
    uint64_t size_a = 0;
    uint64_t size_b = 0;
    patch_sink sink;
    uint64_t target = 0; // B's bytes made so far
    int read_error = 0;  // errno of a failed read (or EIO for a file that shrank)
    int read_side = 0;   // 0 for A, 1 for B
    bool write_failed = false;
    uint64_t written = 0; // the patch's bytes so far
    // VCDIFF: the steps and added bytes of the window being gathered.
    std::vector<edit_step> window;
    std::vector<uint8_t> data;
    uint64_t window_target = 0;
    uint64_t source_lo = UINT64_MAX; // the stretch of A the window's copies read
    uint64_t source_hi = 0;
    // BPS: where SourceCopy stands in A, and the patch's own CRC so far.
    uint64_t source_relative = 0;
    uint32_t patch_crc = 0;
    // BPS: both files' CRCs when the caller had them made (beside the
    // edit script, in a thread of their own); otherwise the end reads both.
    bool checksums_given = false;
    uint32_t crc_a = 0;
    uint32_t crc_b = 0;
};

// Starts a patch: its header.
bool patch_begin(patch_writer &w);
// Adds one step of the edit script (empty steps are skipped); false once the
// patch cannot go on (a read or write failed, or IPS was asked to move bytes).
bool patch_step(patch_writer &w, const edit_step &step);
// Ends the patch (BPS: reads both files whole for their checksums); false on failure.
bool patch_end(patch_writer &w);

// The edit script between regions of differences of an alignment, given one
// at a time in order: the equal stretch before the region is copied from A,
// the region's B bytes added. `a_next`/`b_next` carry where the last region
// ended; pass aligned_region{size_a, 0, size_b, 0} at the end for the tail.
void edits_before(const aligned_region &r, uint64_t &a_next, uint64_t &b_next,
                  std::vector<edit_step> &out);

// A stretch of B known to equal a stretch of A elsewhere (a block that moved
// or was copied): B's [b, b + length) equals A's [a, a + length).
struct source_block {
    uint64_t a;
    uint64_t b;
    uint64_t length;
};

// Steps for adding B's bytes [add.from, add.from + add.length): copies from A
// where they lie within a known block, B's own bytes elsewhere. `blocks` are
// in B's order and never overlap; `next` carries the first block that may
// still matter, since the adds of an edit script come in B's order too.
void add_with_blocks(const edit_step &add, const std::vector<source_block> &blocks, size_t &next,
                     std::vector<edit_step> &out);

// The CRC-32 of a file's first `size` bytes; 0, or the errno of a read that
// failed (EIO for a file that delivered fewer).
int file_crc32(int fd, uint64_t size, uint32_t &crc);

// CRC-32 (the one of zip and PNG) of more bytes, continuing from `crc`.
uint32_t crc32_update(uint32_t crc, const uint8_t *bytes, size_t n);

// The encodings of whole numbers the formats use: VCDIFF's (base 128, most
// significant group first) and BPS's (least significant first, with one
// taken off each continued group).
void put_vcdiff_number(std::vector<uint8_t> &out, uint64_t value);
void put_bps_number(std::vector<uint8_t> &out, uint64_t value);
