// Start-up: the command line, both input files and their sizes, then the
// viewer (or the listing, for scripts).
#include "command_line.h"
#include "inputs.h"
#include "viewer.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <unistd.h>

namespace {

// Opening failed: the message names the input. A copy that failed also says
// why on standard error, since the name alone does not tell what went wrong.
// A copy stopped for room says so alone, with the listing's status for
// trouble: the input opened, but it is too long to hold.
int report_open_failure(const char *name, const input &in) {
    if (in.stopped.too_long) {
        fprintf(stderr, "%s\n", copy_failure_text(name, in).c_str());
        return 2;
    }
    printf("Failed to open file \"%s\".\n", display_name(name).c_str());
    if (in.copy_failed) {
        fflush(stdout);
        fprintf(stderr, "%s\n", copy_failure_text(name, in).c_str());
    }
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    // Names are shown in the user's locale, in messages as on the screen
    // (the texts and numbers stay as they are).
    setlocale(LC_CTYPE, "");
    const command_line line = parse_command_line(argc, argv);
    switch (line.action) {
    case command_action::help:
        fputs(help_text().c_str(), stdout);
        return 0;
    case command_action::version:
        puts(VERSION_TEXT);
        return 0;
    case command_action::list:
        return run_list(line.names, line.align, line.json, line.parts);
    case command_action::patch:
        return run_patch(line.patch_format, line.names, line.output);
    case command_action::missing_names:
        puts(VERSION_TEXT "\n");
        printf("%s%s", "Arguments missing.\n", "Usage:\n  bivisor file1 [file2]\n");
        return 1;
    case command_action::unknown_option:
    case command_action::missing_value:
        fprintf(stderr,
                line.action == command_action::unknown_option
                    ? "bivisor: unknown option %s\n%s"
                    : "bivisor: %s needs more arguments\n%s",
                display_name(line.names[0]).c_str(), usage_text().c_str());
        // A script's caller reads 1 as "the files differ": its wrong line is trouble.
        return line.list || line.patch_format != nullptr ? 2 : 1;
    case command_action::bad_colour:
        fprintf(stderr, "bivisor: %s: WHEN is auto, always or never\n%s",
                display_name(line.names[0]).c_str(), usage_text().c_str());
        return 1;
    case command_action::compare:
        break;
    }
    file_side side_a;
    file_side side_b;
    side_a.name = line.names[0];
    side_b.name = line.names.size() >= 2 ? line.names[1] : line.names[0];
    if (line.titles.size() == 2) {
        side_a.title = line.titles[0];
        side_b.title = line.titles[1];
    }

    const bool progress = isatty(STDERR_FILENO) != 0;
    const input input_a = open_input(side_a.name, progress);
    if (input_a.stream == nullptr) {
        return report_open_failure(side_a.name, input_a);
    }
    side_a.stream = input_a.stream;
    side_a.by_name = !input_a.copied && strcmp(side_a.name, "-") != 0;
    // Named once, the file is opened a second time: each side has its own
    // stream. An input that had to be copied is read once and both sides use the copy.
    const input input_b = open_second_input(side_b.name, input_a, line.names.size() < 2, progress);
    if (input_b.stream == nullptr) {
        fclose(side_a.stream);
        return report_open_failure(side_b.name, input_b);
    }
    side_b.stream = input_b.stream;
    side_b.by_name = !input_b.copied && strcmp(side_b.name, "-") != 0;
    side_a.size = stream_size(side_a.stream);
    side_b.size = stream_size(side_b.stream);
    // Read once, from the headers; a file named once has the same parts twice.
    side_a.parts = read_parts(fileno(side_a.stream), side_a.size);
    side_b.parts =
        line.names.size() < 2 ? side_a.parts : read_parts(fileno(side_b.stream), side_b.size);
    const uint64_t max_size = compared_extent(side_a.size, side_b.size, 0);

    const int status = run_viewer(side_a, side_b, max_size, line.align, line.colours);
    fclose(side_a.stream);
    fclose(side_b.stream);
    return status;
}
