// The prompt on the bottom bar: one line of text that keys edit, shared by
// every key that asks for text (go to an offset, find forward and backward).
#pragma once

#include "modes.h"

#include <chrono>
#include <string>
#include <string_view>

enum class prompt_kind { none, go_to, find_forward, find_backward, shift, export_region };

struct prompt_state {
    prompt_kind kind = prompt_kind::none;             // none: no prompt is open
    std::string text;                                 // what has been typed, as bytes
    std::chrono::steady_clock::time_point last_key{}; // when the last key came
    bool rang = false; // a refused key of the current burst has rung the bell
};

// What one key did to the prompt.
enum class prompt_outcome {
    editing,   // the text changed, or stayed as it was
    refused,   // the key cannot be part of the text: a beep
    cancelled, // Escape: the prompt closes with nothing done
    entered,   // Enter: the prompt closes and its text is used
};

// The longest pattern a find takes, in bytes.
constexpr size_t PATTERN_LIMIT = 1024;

// Keys that come closer together than this are one burst (a paste).
constexpr auto KEY_BURST_GAP = std::chrono::milliseconds(100);

// The prompt's label: "Go to offset: ", "Shift B by: ", and for a find
// "Find: " and "Find backward: " in ASCII mode, "Find hex: " and "Find hex
// backward: " in hex mode.
const char *prompt_label(prompt_kind kind, byte_mode mode);

// Whether a typed byte may join the text: any byte but a control character,
// in every prompt and without a limit, so that nothing typed or pasted is
// lost; Enter decides what the whole text means.
bool prompt_accepts(int byte);

// How many bytes Backspace takes from the end of the text: the whole last
// character when the text ends in a complete UTF-8 character, otherwise the
// last byte alone.
size_t last_character_length(std::string_view text);

// Whether a key closes the prompt: Enter or Escape.
bool closes_prompt(int key);

// Applies one key: Enter, Escape, Backspace (a character), Ctrl-U
// (clears), or a byte to append.
prompt_outcome edit_prompt(prompt_state &prompt, int key);

// Whether a key that came at `now` rings the bell: a refused key does,
// unless another refused key of the same burst already has.
bool rings_bell(prompt_state &prompt, bool refused, std::chrono::steady_clock::time_point now);

// What the bottom bar shows while the prompt is open: its label and text.
// When that is wider than `columns`, the text's start gives way to "<" so
// that its end, where the typing goes on, stays in sight; where even the
// label leaves no room, the label is cut so that at least the last
// character shows after "<".
std::string prompt_line(const prompt_state &prompt, byte_mode mode, int columns = 1 << 30);

// A refusal on the bottom bar: `what` and the text as the screen shows it
// ("Not an offset: 0x"); a text longer than any bar is cut.
std::string refusal_text(std::string_view what, std::string_view typed);

// What a find says of a pattern longer than PATTERN_LIMIT.
std::string too_long_text();
