// The screen frame: both bars, the bottom bar's prompt and messages, and the
// whole screen of a state composed from its parts.
#include "viewer.h"

#include "aligned_view.h"
#include "help.h"
#include "layout.h"

#include "texts.h"

#include <algorithm>
#include <cinttypes>
#include <vector>

std::string status_text(byte_mode mode, view_kind view) {
    std::string text = "Quit: q | ";
    // Hex and text together counts as hex: "m" leads to ASCII from both.
    text += mode != MODE_ASCII ? "ASCII Mode: m | " : "Hex Mode: m | ";
    text += view == VIEW_FULL ? "Mixed View: v | Arrow Keys to Move"
                              : "Full View: v | Page & Arrow Keys to Move";
    return text;
}

bool monochrome_wanted(colour_choice colours, bool terminal_has_colours, const char *no_color) {
    if (!terminal_has_colours || colours == colour_choice::never) {
        return true;
    }
    return colours == colour_choice::automatic && no_color != nullptr && *no_color != '\0';
}

std::string offset_label(uint64_t top_offset, std::optional<uint64_t> offset_b) {
    char label[64];
    if (offset_b) {
        snprintf(label, sizeof label, " B 0x%04" PRIx64 "  A 0x%04" PRIx64, *offset_b, top_offset);
    } else {
        snprintf(label, sizeof label, " 0x%04" PRIx64, top_offset);
    }
    return label;
}

void draw_bar(screen_frame &frame, int row) {
    if (frame.cols > 0) {
        const std::vector<frame_cell> bar(static_cast<size_t>(frame.cols),
                                          frame_cell{' ', look::frame, true});
        put_cells(frame, row, 0, bar.data(), frame.cols);
    }
}

void draw_frame(screen_frame &frame, const file_side &side_a, const file_side &side_b,
                const std::string &label, view_kind view, byte_mode mode) {
    const screen_layout l = layout_for(frame.rows, frame.cols, view);
    draw_bar(frame, l.top_bar);
    draw_bar(frame, l.bottom_bar);
    // A long title goes on into the row below, which is blank, and no
    // further: the body's rows are the body's.
    const std::string title =
        "bivisor: " + display_name(shown_name(side_a)) + " vs. " + display_name(shown_name(side_b));
    const std::string first = cut_to_columns(title, l.title_width);
    put_text(frame, l.top_bar, l.title_col, first, look::frame, true);
    const std::string second =
        cut_to_columns(std::string_view(title).substr(first.size()), frame.cols);
    put_text(frame, l.title_row, 0, second, look::frame, true);
    // The label ends two columns before the right edge and covers the title;
    // when it does not fit its start column is negative and nothing is drawn.
    put_text(frame, l.top_bar, l.offset_end - static_cast<int>(label.size()), label, look::frame,
             true);
    // The bottom row cannot wrap, so a status text too long for it is cut at the edge.
    put_text(frame, l.bottom_bar, l.bar_text_col, status_text(mode, view), look::frame, true);
}

void draw_bottom_text(screen_frame &frame, const std::string &text) {
    const screen_layout l = layout_for(frame.rows, frame.cols, VIEW_MIXED);
    draw_bar(frame, l.bottom_bar);
    // The bottom row cannot wrap: what does not fit is cut at the edge.
    put_text(frame, l.bottom_bar, l.bar_text_col, text, look::frame, true);
}

void draw_bottom_line(screen_frame &frame, const viewer_state &state) {
    const bool prompting = state.prompt.kind != prompt_kind::none;
    frame.cursor_shown = prompting;
    if (!prompting && state.message.empty()) {
        return;
    }
    const screen_layout l = layout_for(frame.rows, frame.cols, state.view);
    if (!prompting) {
        // The message in as many words as the bar holds.
        std::vector<std::string> forms{state.message};
        forms.insert(forms.end(), state.message_shorter.begin(), state.message_shorter.end());
        draw_bottom_text(frame, fitting_form(forms, l.cols - l.bar_text_col));
        return;
    }
    draw_bottom_text(frame, prompt_line(state.prompt, state.mode, l.prompt_width));
    // The cursor stands after the text, or in the last column when the text is cut.
    frame.cursor_row = l.bottom_bar;
    frame.cursor_col = std::min(frame.cursor_col, frame.cols - 1);
}

void compose_screen(screen_frame &frame, const viewer_state &state) {
    clear_frame(frame, state.rows, state.cols);
    // Along a pairing with gaps B's own offset stands before A's, which
    // keeps its place.
    const pairing b = pairing_of(state);
    const std::string label = b.spelt_out()
                                  ? offset_label(shown_offset(state), aligned_top_label_b(state))
                                  : offset_label(shown_offset(state));
    draw_frame(frame, *state.side_a, *state.side_b, label, state.view, state.mode);
    if (state.help) {
        draw_help(frame, state);
    } else if (state.view == VIEW_MIXED) {
        draw_mixed_view(frame, state, *state.side_a, *state.side_b);
    } else {
        draw_full_view(frame, state, *state.side_a, *state.side_b);
    }
    draw_bottom_line(frame, state);
}
