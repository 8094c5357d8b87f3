// File names as messages and the screen show them.
#pragma once

#include <string>
#include <string_view>

// A file name as the screen and every message show it, in the locale's
// encoding: characters as typed, control characters in caret notation, and
// bytes that are not (part of) a printable character (C1 controls, bytes
// that are not UTF-8 in a UTF-8 locale, any byte past ASCII in a locale
// without multibyte characters) as \xNN, so that a name can never act on
// the user's terminal. Never a format for curses.
std::string display_name(std::string_view name);

// The longest start of a text as display_name gives it that takes at most
// `columns` screen columns (wide characters take two); never a part of a character.
std::string cut_to_columns(std::string_view shown, int columns);

// The part of a name after its last '/' or '\'.
std::string_view base_name(std::string_view name);
