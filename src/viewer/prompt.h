// The prompt on the bottom bar: one line of text that keys edit, shared by
// every key that asks for text (go to an offset, find forward and backward).
#pragma once

#include <string>

enum class prompt_kind { none, go_to, find_forward, find_backward };

struct prompt_state {
    prompt_kind kind = prompt_kind::none; // none: no prompt is open
    std::string text;                     // what has been typed, as bytes
};

// What one key did to the prompt.
enum class prompt_outcome {
    editing,   // the text changed, or stayed as it was
    refused,   // the key cannot be part of the text: a beep
    cancelled, // Escape: the prompt closes with nothing done
    entered,   // Enter: the prompt closes and its text is used
};

// The longest text a go-to prompt takes.
constexpr size_t GO_TO_LIMIT = 40;
// The longest pattern a find takes, in bytes.
constexpr size_t PATTERN_LIMIT = 64;

// The prompt's label: "Go to offset: ", "Find: " or "Find backward: ".
const char *prompt_label(prompt_kind kind);

// Whether a typed byte may join the text: for a go-to, a byte that can be
// part of an offset; for a find, a byte of the pattern (in hex mode, a hex
// digit or a space), each within its length limit.
bool prompt_accepts(prompt_kind kind, int mode, const std::string &text, int byte);

// Applies one key: Enter, Escape, Backspace (a whole character), Ctrl-U
// (clears), or a byte to append.
prompt_outcome edit_prompt(prompt_state &prompt, int key, int mode);

// What the bottom bar shows while the prompt is open: its label and text.
// When that is wider than `columns`, the text's start gives way to "<" so
// that its end, where the typing goes on, stays in sight.
std::string prompt_line(const prompt_state &prompt, int columns = 1 << 30);
