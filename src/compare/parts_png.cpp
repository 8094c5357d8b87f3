// PNG's parts: the signature, then each chunk by its type, numbered where a
// type comes more than once ("IDAT #3").
#include "parts.h"

#include <cstring>
#include <map>

bool read_png_parts(byte_source &bytes, parts_builder &out, std::string &kind) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint8_t head[8];
    if (!bytes.read(0, head, 8) || memcmp(head, SIGNATURE, 8) != 0) {
        return false;
    }
    struct chunk {
        uint64_t offset;
        uint64_t length;
        char type[5];
    };
    std::vector<chunk> chunks;
    uint64_t at = 8;
    // Chunks are read up to IEND or to the first that is not whole: those
    // before a damage are still the file's parts.
    while (chunks.size() < PARTS_LIMIT) {
        uint8_t h[8];
        if (!bytes.read(at, h, 8)) {
            break;
        }
        bool letters = true;
        for (int i = 4; i < 8; ++i) {
            const int c = h[i] | 0x20;
            letters = letters && c >= 'a' && c <= 'z';
        }
        const uint64_t data = big_endian(h, 4);
        // A length is at most 2^31 - 1; the whole chunk must lie in the file.
        if (!letters || data > 0x7fffffff || bytes.size - at < 12 || data > bytes.size - at - 12) {
            break;
        }
        chunk c{at, data + 12, {}};
        memcpy(c.type, h + 4, 4);
        chunks.push_back(c);
        at += data + 12;
        if (memcmp(c.type, "IEND", 4) == 0) {
            break;
        }
    }
    if (chunks.empty() || memcmp(chunks[0].type, "IHDR", 4) != 0) {
        return false;
    }
    std::map<std::string, uint64_t> seen;
    for (const chunk &c : chunks) {
        ++seen[c.type];
    }
    std::map<std::string, uint64_t> numbered;
    out.add(0, 8, "PNG signature");
    for (const chunk &c : chunks) {
        std::string name = c.type;
        if (seen[name] > 1) {
            name += " #" + std::to_string(++numbered[c.type]);
        }
        if (!out.add(c.offset, c.length, name)) {
            break;
        }
    }
    kind = "PNG, " + count_text(chunks.size(), "chunk", "chunks");
    return true;
}
