// File names as messages and the screen show them: never able to act on the
// user's terminal, and cut by display columns rather than bytes.
#include "names.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>

std::string_view base_name(std::string_view name) {
    const size_t last = name.find_last_of("/\\");
    return last == std::string_view::npos ? name : name.substr(last + 1);
}

std::string display_name(std::string_view name) {
    // Decoded in the locale's encoding: a character the terminal can show
    // stays as typed (curses gives it its display width); a control character
    // shows in caret notation; every other byte, and in a locale that is not
    // multibyte every byte outside ASCII, as \xNN.
    std::string shown;
    std::mbstate_t state{};
    bool after_character = false; // a zero-width mark needs a character to sit on
    for (size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7f) {
            shown += '^';
            shown += static_cast<char>(byte ^ 0x40);
            after_character = false;
            ++i;
            continue;
        }
        if (byte < 0x80) {
            shown += static_cast<char>(byte);
            after_character = true;
            ++i;
            continue;
        }
        wchar_t c = 0;
        const size_t n = MB_CUR_MAX > 1 ? mbrtowc(&c, name.data() + i, name.size() - i, &state)
                                        : static_cast<size_t>(-1);
        const int width =
            n > 0 && n <= name.size() - i && iswprint(static_cast<wint_t>(c)) ? wcwidth(c) : -1;
        if (width > 0 || (width == 0 && after_character)) {
            shown.append(name.substr(i, n));
            after_character = true;
            i += n;
            continue;
        }
        state = std::mbstate_t{};
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        shown += escaped;
        after_character = false;
        ++i;
    }
    return shown;
}

std::string cut_to_columns(std::string_view shown, int columns) {
    std::mbstate_t state{};
    int used = 0;
    size_t i = 0;
    while (i < shown.size()) {
        wchar_t c = 0;
        size_t n = mbrtowc(&c, shown.data() + i, shown.size() - i, &state);
        int width = 1;
        if (n == 0 || n > shown.size() - i) {
            n = 1; // display_name leaves nothing undecodable; count it as one column
            state = std::mbstate_t{};
        } else {
            width = std::max(wcwidth(c), 0);
        }
        if (used + width > columns) {
            break;
        }
        used += width;
        i += n;
    }
    return std::string(shown.substr(0, i));
}
