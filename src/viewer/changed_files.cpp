// Files that change while the viewer has them open: fresh sizes for each
// map build, and names replaced by a rename opened again.
#include "changed_files.h"

#include "aligned_view.h"
#include "go_to.h"
#include "names.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether two stats are of the same file.
bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A side as the bottom bar names it: its title, or its name's last part.
std::string shown(const file_side &side) {
    return side.title != nullptr ? display_name(side.title) : display_name(base_name(side.name));
}

// Opens a name anew for reading in place: a regular file or a block device,
// never a FIFO or a device that could block or never end; null, with why, otherwise.
FILE *open_in_place(const char *name, std::string &why) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        why = strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        why = "not a file";
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        why = strerror(errno);
        close(fd);
    }
    return stream;
}

} // namespace

void take_sizes_now(viewer_state &state, loop_context &loop) {
    if (loop.sides[0] == nullptr || loop.sides[1] == nullptr) {
        return;
    }
    for (file_side *side : loop.sides) {
        side->size = file_size_now(fileno(side->stream));
    }
    const uint64_t before = state.max_size;
    state.max_size = compared_extent(loop.sides[0]->size, loop.sides[1]->size, pairing_of(state));
    if (state.max_size < before) {
        state.top_offset =
            clamp_to_scrolling(state.top_offset, row_geometry(state).column_units, state.max_size);
    }
}

bool name_replaced(const file_side &side) {
    if (!side.by_name || side.stream == nullptr) {
        return false;
    }
    struct stat now {};
    struct stat open_one {};
    return stat(side.name, &now) == 0 && fstat(fileno(side.stream), &open_one) == 0 &&
           !same_file(now, open_one);
}

std::vector<std::string> replaced_names(const loop_context &loop) {
    std::vector<std::string> names;
    const file_side *told = nullptr;
    for (const file_side *side : loop.sides) {
        if (side == nullptr || !name_replaced(*side)) {
            continue;
        }
        // A file named once is both sides: named once.
        if (told != nullptr && strcmp(told->name, side->name) == 0) {
            continue;
        }
        names.push_back(shown(*side));
        told = side;
    }
    return names;
}

std::string replaced_text(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) {
        text += (text.empty() ? "" : " and ") + name;
    }
    return text + (names.size() > 1 ? " were replaced; press any key to compare the new files"
                                    : " was replaced; press any key to compare the new file");
}

void open_replaced(viewer_state &state, loop_context &loop) {
    std::string refused;
    for (file_side *side : loop.sides) {
        if (side == nullptr || !name_replaced(*side)) {
            continue;
        }
        std::string why;
        FILE *stream = open_in_place(side->name, why);
        if (stream == nullptr) {
            refused = "Cannot open the new " + shown(*side) + ": " + why;
            side->by_name = false;
            continue;
        }
        fclose(side->stream);
        side->stream = stream;
        // The new file has a structure of its own.
        side->parts = read_parts(fileno(stream), file_size_now(fileno(stream)));
    }
    leave_alignment(state);
    state.alignment.reset();
    state.index.reset();
    state.ends = {};
    state.message = refused;
}
