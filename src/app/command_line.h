// The command line: what the user asked for, and the texts that answer
// --help and --version.
#pragma once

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
};

struct command_line {
    command_action action = command_action::missing_names;
    std::vector<const char *> names;    // the file names (and for list, all that follow it)
    bool align = false;                 // list: the regions of the whole-pair alignment
    bool json = false;                  // list: one JSON document rather than lines
    bool parts = false;                 // list: each line ends with the part of A and of B
    const char *patch_format = nullptr; // patch: the format's name as given
    const char *output = nullptr;       // patch: -o FILE; null for standard output
};

// Options are recognised only as the first argument; "--" there ends them,
// so that a file may be named like an option. Arguments after the second
// name are ignored by the viewer.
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
