// The command line and the texts that answer --help and --version.
#include "command_line.h"

#include "key_table.h"

#include <string_view>

command_line parse_command_line(int argc, char **argv) {
    command_line line;
    int first = 1;
    if (argc > 1) {
        const std::string_view option = argv[1];
        if (option == "--help" || option == "-h") {
            line.action = command_action::help;
            return line;
        }
        if (option == "--version" || option == "-V") {
            line.action = command_action::version;
            return line;
        }
        if (option == "--list" || option == "-l") {
            line.action = command_action::list;
            int next = 2;
            for (; next < argc; ++next) {
                const std::string_view flag = argv[next];
                if (flag == "--align") {
                    line.align = true;
                } else if (flag == "--json") {
                    line.json = true;
                } else if (flag == "--parts") {
                    line.parts = true;
                } else {
                    break;
                }
            }
            line.names.assign(argv + next, argv + argc);
            return line;
        }
        if (option == "--patch") {
            line.action = command_action::patch;
            line.patch_format = argc > 2 ? argv[2] : nullptr;
            for (int i = 3; i < argc; ++i) {
                if (std::string_view(argv[i]) == "-o" && i + 1 < argc) {
                    line.output = argv[++i];
                } else {
                    line.names.push_back(argv[i]);
                }
            }
            return line;
        }
        if (option == "--") {
            first = 2;
        } else if (option.size() > 1 && option[0] == '-') {
            // A mistyped option taken as a file name would only say it cannot be opened.
            line.action = command_action::unknown_option;
            line.names.assign(argv + 1, argv + 2);
            return line;
        }
    }
    if (argc <= first) {
        line.action = command_action::missing_names;
        return line;
    }
    line.action = command_action::compare;
    line.names.assign(argv + first, argv + std::min(argc, first + 2));
    return line;
}

std::string usage_text() {
    return "Usage:\n"
           "  bivisor file1 [file2]        compare two files (one name: with itself)\n"
           "  bivisor --list file1 file2   print where they differ, for scripts\n"
           "  bivisor --list --align file1 file2\n"
           "                               the same after lining up insertions\n"
           "  bivisor --list [--align] --json file1 file2\n"
           "                               the same as one JSON document\n"
           "  bivisor --list [--align] --parts file1 file2\n"
           "                               each line ends with the parts of A and B\n"
           "  bivisor --patch vcdiff|bps|ips [-o patch] file1 file2\n"
           "                               a patch that turns file1 into file2\n"
           "  bivisor --help | --version\n";
}

std::string help_text() {
    std::string text = usage_text() +
                       "\n"
                       "A file named - is standard input. -- as the first argument ends the\n"
                       "options, so that the names after it may begin with -.\n"
                       "\n"
                       "--list prints one line per region of differences, its first offset\n"
                       "and its length (0x1234 9); exit status 0 when the files are the same,\n"
                       "1 when they differ, 2 on trouble. With --align each line gives A's\n"
                       "offset and length, then B's (0x1234 9 0x1300 12): a length of 0 on\n"
                       "one side is an insertion into B or a removal from A.\n"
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
