// The one table of keys: their actions and their help texts.
#include "key_table.h"

#include "key_event.h"

const std::vector<key_entry> &key_table() {
    using enum key_action;
    static const std::vector<key_entry> TABLE = {
        {{{'q', quit}, {ESCAPE_KEY, quit}, {'h', open_help}, {F1_KEY, open_help}},
         "q, Escape; h, F1",
         "quit, cancel a long search or alignment; h: this help",
         ""},
        {{{'m', toggle_mode}, {'t', toggle_text}, {'w', toggle_grid}},
         "m, t, w",
         "ASCII or hex; hex and text together; 2^n bytes a row",
         ""},
        {{{'v', toggle_view}}, "v", "to the full view", "to the mixed view"},
        {{{LEFT_KEY, arrow}, {RIGHT_KEY, arrow}, {UP_KEY, arrow}, {DOWN_KEY, arrow}},
         "Arrows",
         "the map's cursor",
         "Up, Down: one row up, down"},
        {{{PAGE_UP_KEY, row_up}, {PAGE_DOWN_KEY, row_down}},
         "Page Up/Down, wheel",
         "one row up, down; wheel: 3 rows, on the map a map row",
         ""},
        {{{' ', screen_forward}, {'b', screen_back}},
         "Space, b",
         "five rows down, up",
         "a screen down, up"},
        {{{HOME_KEY, go_home}, {END_KEY, go_end}, {'g', open_go_to}},
         "Home, End; g",
         "first row, last screen; go to 0x1f4, 500, +16, 1.5%",
         ""},
        // "e" shares the line of the keys that step through the regions: the
        // whole help fits a 24-row screen.
        {{{'n', next_difference}, {'p', previous_difference}, {'e', export_region}},
         "n, p  e",
         "next, previous region (K of N); e: save it as hex",
         ""},
        {{{'/', open_find}, {'?', open_find}},
         "/, ?",
         "find text (hex bytes in hex mode) forward, backward",
         ""},
        {{{'i', tell_comparison}},
         "i",
         "identical? or the first difference, regions and bytes",
         ""},
        {{{']', change_shift},
          {'[', change_shift},
          {'}', change_shift},
          {'{', change_shift},
          {'=', change_shift},
          {'s', open_shift}},
         "] [  } {  =  s",
         "shift B by a byte, by a row; no shift; type a shift",
         ""},
        // "o" shares the line of "a": the whole help fits a 24-row screen.
        {{{'a', toggle_alignment}, {'o', other_end}},
         "a; o",
         "align the pair, again: fixed; o: a move's other end",
         ""},
        {{{'x', toggle_values}}, "x", "values at the top row: u8 to f64 in both orders, UTF-8", ""},
        {{{MOUSE_EVENT, mouse}},
         "click, double click",
         "map cell: move there; open the full view there",
         ""},
    };
    return TABLE;
}

std::optional<key_action> action_of(int key) {
    for (const key_entry &entry : key_table()) {
        for (const key_binding &binding : entry.bindings) {
            if (binding.key == key) {
                return binding.action;
            }
        }
    }
    return std::nullopt;
}
