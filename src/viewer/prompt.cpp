// The prompt's line editing: pure rules on its text.
#include "prompt.h"

#include "keys.h"
#include "terminal.h"
#include "viewer.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

namespace {

constexpr int CTRL_U = 21;

bool is_hex_digit(int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_enter(int key) {
    return key == '\n' || key == '\r' || key == KEY_ENTER;
}

bool is_backspace(int key) {
    return key == KEY_BACKSPACE || key == 127 || key == 8;
}

} // namespace

const char *prompt_label(prompt_kind kind) {
    switch (kind) {
    case prompt_kind::go_to:
        return "Go to offset: ";
    case prompt_kind::find_forward:
        return "Find: ";
    case prompt_kind::find_backward:
        return "Find backward: ";
    case prompt_kind::none:
        break;
    }
    return "";
}

bool prompt_accepts(prompt_kind kind, int mode, const std::string &text, int byte) {
    if (byte < 0 || byte > 255) {
        return false;
    }
    if (kind == prompt_kind::go_to) {
        return text.size() < GO_TO_LIMIT && byte != 0 &&
               strchr("0123456789abcdefABCDEFxX+-%", byte) != nullptr;
    }
    if (mode == MODE_ASCII) {
        // Any byte but a control character: text typed in any encoding
        // arrives as its bytes.
        return text.size() < PATTERN_LIMIT && byte >= 0x20 && byte != 0x7f;
    }
    if (byte == ' ') {
        return text.size() < 4 * PATTERN_LIMIT;
    }
    const auto digits = std::count_if(text.begin(), text.end(), is_hex_digit);
    return is_hex_digit(byte) && static_cast<size_t>(digits) < 2 * PATTERN_LIMIT;
}

prompt_outcome edit_prompt(prompt_state &prompt, int key, int mode) {
    if (is_enter(key)) {
        return prompt_outcome::entered;
    }
    if (key == KEY_ESCAPE) {
        return prompt_outcome::cancelled;
    }
    if (is_backspace(key)) {
        // A character typed in a multibyte encoding goes as a whole: its
        // continuation bytes first, then its first byte.
        std::string &t = prompt.text;
        while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xc0) == 0x80) {
            t.pop_back();
        }
        if (!t.empty()) {
            t.pop_back();
        }
        return prompt_outcome::editing;
    }
    if (key == CTRL_U) {
        prompt.text.clear();
        return prompt_outcome::editing;
    }
    if (!prompt_accepts(prompt.kind, mode, prompt.text, key)) {
        return prompt_outcome::refused;
    }
    prompt.text += static_cast<char>(key);
    return prompt_outcome::editing;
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

std::string prompt_line(const prompt_state &prompt, int columns) {
    const std::string label = prompt_label(prompt.kind);
    std::string text = display_name(prompt.text);
    const auto widths = character_widths(text);
    int width = 0;
    for (const auto &[bytes, w] : widths) {
        width += w;
    }
    const int room = columns - static_cast<int>(label.size());
    if (width > room && room > 1) {
        // Drop characters from the start until "<" and the rest fit.
        size_t cut = 0;
        for (const auto &[bytes, w] : widths) {
            if (width + 1 <= room) {
                break;
            }
            width -= w;
            cut += bytes;
        }
        std::string shown(1, '<');
        shown.append(text, cut, std::string::npos);
        text = std::move(shown);
    }
    std::string line = label;
    line += text;
    return line;
}

after_key prompt_key(viewer_state &state, loop_context &loop, const queued_key &q) {
    if (q.key == KEY_MOUSE) {
        if (!q.fetched) {
            MEVENT ignored;
            getmouse(&ignored); // the mouse has nothing to say to a prompt
        }
        return after_key::redraw;
    }
    const prompt_outcome outcome = edit_prompt(state.prompt, q.key, state.mode);
    if (outcome == prompt_outcome::refused) {
        beep();
    }
    if (outcome != prompt_outcome::cancelled && outcome != prompt_outcome::entered) {
        return after_key::redraw;
    }
    const prompt_state closed = state.prompt;
    state.prompt = {};
    if (outcome == prompt_outcome::entered) {
        if (closed.kind == prompt_kind::go_to) {
            go_to_typed(state, closed.text);
        } else {
            find_typed(state, loop, closed.kind == prompt_kind::find_forward, closed.text);
        }
    }
    return after_key::redraw;
}
