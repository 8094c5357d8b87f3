// The listing's JSON document, part by part.
#include "json_text.h"

#include <cstdio>
#include <cstring>

namespace {

// The length of the valid UTF-8 sequence that starts at bytes[i], or 0 when
// none does (overlong forms, surrogates and code points past U+10FFFF included).
size_t utf8_length(std::string_view bytes, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char c = byte(i);
    size_t n = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if (c < 0x80) {
        return 1;
    }
    if ((c & 0xe0) == 0xc0) {
        n = 2, code = c & 0x1fU, least = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3, code = c & 0x0fU, least = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4, code = c & 0x07U, least = 0x10000;
    } else {
        return 0;
    }
    if (i + n > bytes.size()) {
        return 0;
    }
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3fU);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return 0;
    }
    return n;
}

std::string number(uint64_t v) {
    return std::to_string(v);
}

} // namespace

std::string json_string(std::string_view bytes) {
    std::string out = "\"";
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        char escaped[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (const size_t n = utf8_length(bytes, i); n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            snprintf(escaped, sizeof escaped, "\\\\x%02x", c);
            out += escaped;
            ++i;
        }
    }
    return out + "\"";
}

std::string json_opening(const json_file &a, const json_file &b, const json_alignment *alignment) {
    const auto file = [](const json_file &f) {
        return "{\"name\": " + json_string(f.name) +
               ", \"size\": " + (f.size_known ? number(f.size) : std::string("null")) + "}";
    };
    std::string text = "{\"format\": \"bivisor-differences\", \"version\": 1,\n \"a\": " + file(a) +
                       ",\n \"b\": " + file(b) + ",\n";
    if (alignment != nullptr) {
        text += " \"alignment\": {\"pieces\": " + number(alignment->pieces) +
                ", \"inserted\": " + number(alignment->inserted) +
                ", \"removed\": " + number(alignment->removed) +
                ", \"moved\": " + number(alignment->moved) + "},\n";
    }
    return text + " \"regions\": [";
}

std::string json_region(bool first, uint64_t a_offset, uint64_t a_length, uint64_t b_offset,
                        uint64_t b_length, named_kind kind, uint64_t other) {
    const char *name = named_kind_name(kind);
    if (name == nullptr) {
        name = a_length == 0 ? "inserted" : (b_length == 0 ? "removed" : "changed");
    }
    std::string text =
        std::string(first ? "\n  " : ",\n  ") + "{\"a\": {\"offset\": " + number(a_offset) +
        ", \"length\": " + number(a_length) + "}, \"b\": {\"offset\": " + number(b_offset) +
        ", \"length\": " + number(b_length) + "}, \"kind\": \"" + name + "\"";
    if (kind != named_kind::plain) {
        text += std::string(kind == named_kind::moved_to ? ", \"target\": " : ", \"source\": ") +
                number(other);
    }
    return text + "}";
}

std::string json_closing(bool any_region, std::string_view error_name, int error, uint64_t regions,
                         uint64_t differing) {
    std::string text = any_region ? "\n ],\n" : "],\n";
    if (error != 0) {
        text += " \"error\": {\"file\": " + json_string(error_name) +
                ", \"message\": " + json_string(strerror(error)) + "},\n";
    }
    return text + " \"summary\": {\"regions\": " + number(regions) +
           ", \"differing\": " + number(differing) + "}}\n";
}
