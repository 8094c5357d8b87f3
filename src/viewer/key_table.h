// Every key the viewer knows, in one table: what each key does (an action
// that the key loop maps to its handler) and how the help screen and --help
// describe it. Plain data, free of the terminal and of the handlers, so that
// the help texts can be had without either.
#pragma once

#include <optional>
#include <vector>

// What a key asks the viewer to do.
enum class key_action {
    quit,                // Escape, "q"
    toggle_mode,         // "m": ASCII or hex
    toggle_text,         // "t": hex and text together
    toggle_grid,         // "w": a power of two bytes a row
    toggle_view,         // "v": the mixed or the full view
    arrow,               // the arrows: over the map, or a row in the full view
    row_up,              // Page Up
    row_down,            // Page Down
    screen_forward,      // Space
    screen_back,         // "b"
    go_home,             // Home
    go_end,              // End
    open_go_to,          // "g"
    next_difference,     // "n"
    previous_difference, // "p"
    open_find,           // "/" and "?"
    tell_comparison,     // "i"
    change_shift,        // "]", "[", "}", "{", "="
    open_shift,          // "s"
    toggle_alignment,    // "a"
    other_end,           // "o": the other end of a moved or copied block
    export_region,       // "e"
    toggle_values,       // "x": the values panel
    mouse,               // a click, a double click, the wheel
    open_help,           // "h", F1
};

// One key and its action.
struct key_binding {
    int key;
    key_action action;
};

// A line of the help: the keys it names (in the viewer's vocabulary,
// key_event.h) with their actions, and what they do in each view; `full`
// empty when `mixed` says it for both views.
struct key_entry {
    std::vector<key_binding> bindings;
    const char *keys;
    const char *mixed;
    const char *full;
};

// Every key and what it does, in the order the help shows them.
const std::vector<key_entry> &key_table();

// The action of a key; none for a key the table does not name (it only
// redraws). Letters are lower case only.
std::optional<key_action> action_of(int key);
