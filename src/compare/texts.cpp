// How counts and offsets are written, and the choice among a text's forms
// by the width there is for it.
#include "texts.h"

#include "names.h"

#include <cinttypes>
#include <cstdio>

std::string count_text(uint64_t n, std::string_view one, std::string_view other) {
    std::string text = std::to_string(n);
    text += ' ';
    text += n == 1 ? one : other;
    return text;
}

std::string hex_offset(uint64_t offset) {
    char text[24];
    snprintf(text, sizeof text, "0x%" PRIx64, offset);
    return text;
}

std::string fitting_form(const std::vector<std::string> &forms, int columns) {
    if (forms.empty()) {
        return "";
    }
    for (const std::string &form : forms) {
        if (cut_to_columns(form, columns).size() == form.size()) {
            return form;
        }
    }
    return cut_to_columns(forms.back(), columns < 0 ? 0 : columns);
}
