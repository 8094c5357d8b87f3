// The command line and the texts that answer --help and --version.
#include "command_line.h"

#include "key_table.h"

#include <cstring>
#include <string_view>

namespace {

// The usage's option column: the options end before it, their help starts at it.
constexpr size_t OPTION_HELP_COLUMN = 22;

// Whether an option takes its value after "=" too.
bool takes_joined_value(const option_entry &o) {
    return o.value_count == 1 || o.value_count == OPTIONAL_VALUE;
}

// The entry for one argument ("-l", "--list", or "--opt=VALUE" for an option
// of one value), or null when it names no option.
const option_entry *find_option(std::string_view arg) {
    for (const option_entry &o : option_table()) {
        const std::string_view long_name = o.long_name;
        if (arg == o.short_name || arg == long_name ||
            (takes_joined_value(o) && arg.size() > long_name.size() && arg.starts_with(long_name) &&
             arg[long_name.size()] == '=')) {
            return &o;
        }
    }
    return nullptr;
}

// Notes in `line` whether an option that is not applied (the line is
// refused) asked for a script's output, which decides the exit status.
void note_script_output(command_line &line, const option_entry &o, const char *arg,
                        char *const *values) {
    command_line asked;
    o.apply(asked, arg, values);
    line.list = line.list || asked.list;
    line.patch_format = asked.patch_format != nullptr ? asked.patch_format : line.patch_format;
}

} // namespace

const std::vector<option_entry> &option_table() {
    static const std::vector<option_entry> table = {
        {"-l", "--list", 0, "", "print where the files differ, for scripts",
         [](command_line &line, const char *, char *const *) { line.list = true; }},
        {"-a", "--align", 0, "", "line up insertions and removals of the whole pair first",
         [](command_line &line, const char *, char *const *) { line.align = true; }},
        {"", "--names", 2, "A B", "show A and B as the names of the files",
         [](command_line &line, const char *, char *const *values) {
             line.titles.assign(values, values + 2);
         }},
        {"", "--json", 0, "", "with --list: the regions as one JSON document",
         [](command_line &line, const char *, char *const *) { line.json = true; }},
        {"", "--parts", 0, "", "with --list: the parts of A and B where a region starts",
         [](command_line &line, const char *, char *const *) { line.parts = true; }},
        {"", "--patch", 1, "FORMAT", "write a patch from file1 to file2: vcdiff, bps, ips",
         [](command_line &line, const char *, char *const *values) {
             line.patch_format = values[0];
         }},
        {"-o", "--output", 1, "FILE", "with --patch: write it to FILE once complete",
         [](command_line &line, const char *, char *const *values) { line.output = values[0]; }},
        {"", "--color", OPTIONAL_VALUE, "WHEN", "colours: auto (the default), always, never",
         [](command_line &line, const char *arg, char *const *values) {
             const std::string_view when = values[0] != nullptr ? values[0] : "always";
             if (when == "auto") {
                 line.colours = colour_choice::automatic;
             } else if (when == "always") {
                 line.colours = colour_choice::always;
             } else if (when == "never") {
                 line.colours = colour_choice::never;
             } else {
                 line.action = command_action::bad_colour;
                 line.names.assign(1, arg);
             }
         }},
        {"-h", "--help", 0, "", "this help",
         [](command_line &line, const char *, char *const *) {
             line.action = command_action::help;
         }},
        {"-V", "--version", 0, "", "the version",
         [](command_line &line, const char *, char *const *) {
             line.action = command_action::version;
         }},
    };
    return table;
}

command_line parse_command_line(int argc, char **argv) {
    command_line line;
    const char *refused = nullptr; // the first argument that could not be taken
    command_action refusal = command_action::unknown_option;
    int i = 1;
    while (i < argc) {
        char *const arg = argv[i];
        const std::string_view text = arg;
        if (text == "--") {
            ++i;
            break;
        }
        if (text.size() < 2 || text[0] != '-') {
            break; // the first name ("-" alone is standard input)
        }
        ++i;
        const option_entry *o = find_option(text);
        if (o == nullptr) {
            // A mistyped option taken as a file name would only say it cannot be opened.
            refused = refused != nullptr ? refused : arg;
            continue;
        }
        char *const *values = argv + i;
        char *joined[1] = {nullptr}; // the value after "=", or none
        if (takes_joined_value(*o) && text.size() > std::strlen(o->long_name) && text[1] == '-') {
            joined[0] = arg + std::strlen(o->long_name) + 1; // "--opt=VALUE"
            values = joined;
        } else if (o->value_count == OPTIONAL_VALUE) {
            values = joined;
        } else if (argc - i < o->value_count) {
            if (refused == nullptr) {
                refused = arg;
                refusal = command_action::missing_value;
            }
            // Whether it asked for a script's output decides the exit status.
            const std::vector<char *> stand_in(static_cast<size_t>(o->value_count), arg);
            note_script_output(line, *o, arg, stand_in.data());
            break;
        } else {
            i += o->value_count;
        }
        if (refused != nullptr) {
            // Past a refused argument, options are only looked at for whether
            // a script's output was asked for, which decides the exit status.
            note_script_output(line, *o, arg, values);
            continue;
        }
        o->apply(line, arg, values);
        if (line.action != command_action::missing_names) {
            return line; // --help, --version
        }
    }
    if (refused != nullptr) {
        line.action = refusal;
        line.names.assign(1, refused);
        return line;
    }
    if (line.patch_format != nullptr) {
        line.action = command_action::patch;
        line.names.assign(argv + i, argv + argc);
        return line;
    }
    if (line.list) {
        line.action = command_action::list;
        line.names.assign(argv + i, argv + argc);
        return line;
    }
    if (argc <= i) {
        line.action = command_action::missing_names;
        return line;
    }
    line.action = command_action::compare;
    line.names.assign(argv + i, argv + std::min(argc, i + 2));
    return line;
}

std::string usage_text() {
    std::string text = "Usage:\n"
                       "  bivisor [options] [--] file1 [file2]   (one name: the file with itself)\n"
                       "Options, in any order before the names (-- ends them):\n";
    for (const option_entry &o : option_table()) {
        std::string line = "  ";
        line += *o.short_name != '\0' ? std::string(o.short_name) + ", " : "    ";
        line += o.long_name;
        if (o.value_count == OPTIONAL_VALUE) {
            line += "[=";
            line += o.values;
            line += "]";
        } else if (o.value_count > 0) {
            line += " ";
            line += o.values;
        }
        line.resize(std::max(OPTION_HELP_COLUMN, line.size() + 1), ' ');
        text += line + o.help + "\n";
    }
    return text;
}

std::string help_text() {
    std::string text = usage_text() +
                       "\n"
                       "A file named - is standard input; after --, names may begin with -.\n"
                       "\n"
                       "--list prints one line per region of differences, its first offset\n"
                       "and its length (0x1234 9); exit status 0 when the files are the same,\n"
                       "1 when they differ, 2 on trouble. With --align each line gives A's\n"
                       "offset and length, then B's (0x1234 9 0x1300 12): a length of 0 on\n"
                       "one side is an insertion into B or a removal from A. Without --list,\n"
                       "--align opens the viewer in the aligned view (key a).\n"
                       "\n"
                       "--parts ends each line with the part of A and the part of B where the\n"
                       "region starts (0x2c4f0 12 .rodata .rodata): ELF sections, tar and zip\n"
                       "members, PNG chunks, MBR and GPT partitions, read from each file's\n"
                       "headers; - for none. A name's spaces and control characters are C\n"
                       "escapes (IDAT\\x20#3). At most 100000 parts of a file are read.\n"
                       "\n"
                       "--patch writes VCDIFF (xdelta3 -d -s file1 patch applies it), BPS or\n"
                       "IPS (files up to 16 MiB, the second no shorter) to standard output or,\n"
                       "with -o, to a file that appears only once it is complete.\n"
                       "\n"
                       "Keys:\n";
    for (const key_entry &k : key_table()) {
        std::string line = std::string("  ") + k.keys;
        line.resize(22, ' ');
        line += k.mixed;
        const std::string_view full = k.full;
        if (!full.empty() && full != "the same" && full != k.mixed) {
            line += " (full view: ";
            line += full;
            line += ")";
        }
        text += line + "\n";
    }
    return text;
}
