// The command line: what the user asked for, and the texts that answer
// --help and --version.
#pragma once

#include "modes.h"

#include <string>
#include <vector>

// "bivisor v1.0.4": the project's version, set in one place (CMake).
#define VERSION_TEXT "bivisor v" BIVISOR_VERSION

enum class command_action {
    compare,        // the viewer on names[0] and names[1] (or names[0] twice)
    list,           // the listing of differing regions, for scripts
    patch,          // a patch that turns names[0] into names[1]
    help,           // --help, -h
    version,        // --version, -V
    missing_names,  // no file name
    unknown_option, // names[0] begins with "-" but is no option
    missing_value,  // names[0] is an option given fewer arguments than it takes
    bad_colour,     // --color=WHEN with a WHEN other than auto, always, never (names[0])
};

struct command_line {
    command_action action = command_action::missing_names;
    std::vector<const char *> names;    // the file names (and for list, all that follow them)
    bool list = false;                  // --list was given (also when the line is refused)
    bool align = false;                 // the regions or the view of the whole-pair alignment
    std::vector<const char *> titles;   // --names: the names shown for both files, or none
    bool json = false;                  // list: one JSON document rather than lines
    bool parts = false;                 // list: each line ends with the part of A and of B
    const char *patch_format = nullptr; // patch: the format's name as given (also when refused)
    const char *output = nullptr;       // patch: -o FILE; null for standard output
    colour_choice colours = colour_choice::automatic; // --color[=WHEN]
};

// One option of the command line: adding an option is adding one of these
// to the table in command_line.cpp.
struct option_entry {
    const char *short_name; // "-l", or "" when it has none
    const char *long_name;  // "--list"
    int value_count;        // how many arguments follow it; OPTIONAL_VALUE: one, after "=" only
    const char *values;     // those arguments as the usage names them ("A B"), or ""
    const char *help;       // what it does, for the usage
    // Records the option, given its values (an optional value absent: null).
    // An option that sets line.action decides the line: the parsing ends there.
    void (*apply)(command_line &line, const char *arg, char *const *values);
};

// The value_count of an option whose one value is optional and comes after
// "=" ("--opt" or "--opt=VALUE").
constexpr int OPTIONAL_VALUE = -1;

// The options, in the order the usage lists them.
const std::vector<option_entry> &option_table();

// Options come first, in any order; "--" ends them, and so does the first
// argument that is not one (a name; "-" alone is standard input), so that
// every argument after the first name is a name too. A single-valued long
// option also takes its value after "=" ("--opt=VALUE"). --help and
// --version (any option that sets the action) end the parsing where they
// stand. Arguments after the second name are ignored by the viewer.
command_line parse_command_line(int argc, char **argv);

// The usage lines that open the help, also shown after a command line it cannot take.
std::string usage_text();

// The answer to --help: usage, and the keys in short.
std::string help_text();

// Writes one line per differing region of the files named in `names`
// (exactly two) to standard output, at the same offsets or, with `align`,
// along the alignment of the whole pair; the exit status follows cmp: 0 when
// identical, 1 when they differ, 2 on trouble.
// With `parts` (not with `json`) each line ends with the part of A and the
// part of B where the region starts.
int run_list(const std::vector<const char *> &names, bool align = false, bool json = false,
             bool parts = false);

// Writes a patch in the format named that turns the first file of `names`
// (exactly two) into the second, to `output` (complete or not at all) or,
// when null, to standard output; 0 when written, 2 on trouble.
int run_patch(const char *format_name, const std::vector<const char *> &names, const char *output);
