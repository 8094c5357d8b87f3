// The prompt's line editing: pure rules on its text.
#include "prompt.h"

#include "keys.h"
#include "terminal.h"
#include "viewer.h"

#include <algorithm>
#include <cstring>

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

std::string prompt_line(const prompt_state &prompt) {
    std::string line = prompt_label(prompt.kind);
    line += display_name(prompt.text);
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
