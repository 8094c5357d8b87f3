// The prompt's line editing: pure rules on its text (its keys are in
// prompt_keys.cpp).
#include "prompt.h"

#include "key_event.h"
#include "viewer.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

namespace {

constexpr int CTRL_U = 21;

bool is_enter(int key) {
    return key == '\n' || key == '\r' || key == ENTER_KEY;
}

bool is_backspace(int key) {
    return key == BACKSPACE_KEY || key == 127 || key == 8;
}

} // namespace

bool closes_prompt(int key) {
    return is_enter(key) || key == ESCAPE_KEY;
}

const char *prompt_label(prompt_kind kind, byte_mode mode) {
    const bool hex = mode != MODE_ASCII;
    switch (kind) {
    case prompt_kind::go_to:
        return "Go to offset: ";
    case prompt_kind::find_forward:
        return hex ? "Find hex: " : "Find: ";
    case prompt_kind::find_backward:
        return hex ? "Find hex backward: " : "Find backward: ";
    case prompt_kind::shift:
        return "Shift B by: ";
    case prompt_kind::export_region:
        return "Export region to: ";
    case prompt_kind::none:
        break;
    }
    return "";
}

bool prompt_accepts(int byte) {
    // Text typed in any encoding arrives as its bytes.
    return byte >= 0x20 && byte <= 0xff && byte != 0x7f;
}

size_t last_character_length(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    // The continuation bytes at the end, and the first byte before them.
    size_t continuation = 0;
    while (continuation < 3 && continuation < text.size() &&
           (static_cast<unsigned char>(text[text.size() - 1 - continuation]) & 0xc0) == 0x80) {
        ++continuation;
    }
    if (continuation == 0 || continuation == text.size()) {
        return 1;
    }
    const auto first = static_cast<unsigned char>(text[text.size() - 1 - continuation]);
    const auto second = static_cast<unsigned char>(text[text.size() - continuation]);
    size_t wanted = 0;
    bool valid = true;
    if (first >= 0xc2 && first <= 0xdf) {
        wanted = 1;
    } else if (first >= 0xe0 && first <= 0xef) {
        wanted = 2;
        // Neither an overlong form nor a surrogate.
        valid = (first != 0xe0 || second >= 0xa0) && (first != 0xed || second <= 0x9f);
    } else if (first >= 0xf0 && first <= 0xf4) {
        wanted = 3;
        valid = (first != 0xf0 || second >= 0x90) && (first != 0xf4 || second <= 0x8f);
    }
    return wanted == continuation && valid ? continuation + 1 : 1;
}

prompt_outcome edit_prompt(prompt_state &prompt, int key) {
    if (is_enter(key)) {
        return prompt_outcome::entered;
    }
    if (key == ESCAPE_KEY) {
        return prompt_outcome::cancelled;
    }
    if (is_backspace(key)) {
        prompt.text.resize(prompt.text.size() - last_character_length(prompt.text));
        return prompt_outcome::editing;
    }
    if (key == CTRL_U) {
        prompt.text.clear();
        return prompt_outcome::editing;
    }
    if (!prompt_accepts(key)) {
        return prompt_outcome::refused;
    }
    prompt.text += static_cast<char>(key);
    return prompt_outcome::editing;
}

bool rings_bell(prompt_state &prompt, bool refused, std::chrono::steady_clock::time_point now) {
    if (now - prompt.last_key >= KEY_BURST_GAP) {
        prompt.rang = false; // a new burst
    }
    prompt.last_key = now;
    if (!refused || prompt.rang) {
        return false;
    }
    prompt.rang = true;
    return true;
}

namespace {

// The display width of each character of a text in the locale's encoding,
// with the byte length of each.
std::vector<std::pair<size_t, int>> character_widths(const std::string &text) {
    std::vector<std::pair<size_t, int>> widths;
    std::mbstate_t state{};
    for (size_t i = 0; i < text.size();) {
        wchar_t c = 0;
        size_t n = mbrtowc(&c, text.data() + i, text.size() - i, &state);
        if (n == 0 || n > text.size() - i) {
            n = 1; // display_name leaves nothing undecodable; count it as one column
            state = std::mbstate_t{};
        }
        widths.emplace_back(n, std::max(wcwidth(c), 0));
        i += n;
    }
    return widths;
}

} // namespace

std::string prompt_line(const prompt_state &prompt, byte_mode mode, int columns) {
    const std::string label = prompt_label(prompt.kind, mode);
    // Only the end of a long text can show, so only a tail a little longer
    // than any bar is decoded, starting at the first byte of a character.
    std::string_view typed = prompt.text;
    const size_t tail = 4 * static_cast<size_t>(std::max(columns, 0)) + 64;
    bool cut = false;
    if (typed.size() > tail) {
        size_t from = typed.size() - tail;
        for (int i = 0; i < 3 && (static_cast<unsigned char>(typed[from]) & 0xc0) == 0x80; ++i) {
            ++from;
        }
        typed.remove_prefix(from);
        cut = true;
    }
    const std::string text = display_name(typed);
    const auto widths = character_widths(text);
    int width = 0;
    for (const auto &[bytes, w] : widths) {
        width += w;
    }
    const auto label_width = static_cast<int>(label.size());
    if (widths.empty() || (!cut && label_width + width <= columns)) {
        return label + text;
    }
    // The end of the text after "<": as much as fits beside the label, and
    // where the label leaves no room for the last character, the label gives way.
    const int room = columns - label_width - 1;
    const int last = widths.back().second;
    if (room < std::max(last, 1)) {
        const auto keep = static_cast<size_t>(std::clamp(columns - 1 - last, 0, label_width));
        return label.substr(0, keep) + "<" + text.substr(text.size() - widths.back().first);
    }
    size_t drop = 0;
    for (const auto &[bytes, w] : widths) {
        if (width <= room) {
            break;
        }
        width -= w;
        drop += bytes;
    }
    return label + "<" + text.substr(drop);
}

std::string refusal_text(std::string_view what, std::string_view typed) {
    // No bar is this wide: what lies beyond could never be seen.
    constexpr size_t SHOWN_AT_MOST = 16384;
    std::string text(what);
    text += display_name(typed.substr(0, SHOWN_AT_MOST));
    return text;
}

std::string too_long_text() {
    return "Too long: at most " + std::to_string(PATTERN_LIMIT) + " bytes";
}
