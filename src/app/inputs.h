// Opening the two inputs: files, block devices, and streams: inputs that can
// be read only once (pipes, FIFOs, character devices such as /dev/zero,
// terminals, files that do not know their size), which the viewer copies
// once into a private temporary file and the listing reads as they come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>

// A stream's copy that stopped short, since it would have left too little
// room on the file system of $TMPDIR.
struct copy_stop {
    bool too_long = false;
    uint64_t at = 0;   // bytes copied when it stopped
    uint64_t free = 0; // bytes free there then
};

// One opened input, or why it could not be opened.
struct input {
    FILE *stream = nullptr;      // opened "rb"; null when opening failed
    int error = 0;               // errno of the failure
    bool copied = false;         // the stream reads a private copy of the input
    bool copy_failed = false;    // it opened, but reading it into a copy failed
    bool streamed = false;       // a stream left uncopied: read it once, front to back
    copy_stop stopped;           // its copy was stopped for room
    bool endless_device = false; // a character device that may never end
    mode_t mode = 0;             // its file type
    dev_t device = 0;            // what the name named, so that a second name
    ino_t inode = 0;             // for the same input can be recognised
};

// Opens an input by name; "-" is standard input. A stream is read to its end
// into a private copy first (unless `copy_streams` is false), showing how
// much has been read on standard error when that takes a while and
// `progress_to_terminal` allows it. The copy stops, and the input fails,
// when it would leave less than copy_reserve free in $TMPDIR.
input open_input(const char *name, bool progress_to_terminal, bool copy_streams = true);

// What a file system has: bytes free to an unprivileged writer, and its size.
struct disk_space {
    uint64_t free = 0;
    uint64_t size = 0;
};

// The room a stream's copy must leave free on a file system of that size:
// 1 GiB, or a tenth of a file system under 10 GiB.
uint64_t copy_reserve(uint64_t file_system_size);

// Whether `more` bytes of a copy still leave the reserve free.
bool copy_leaves_room(const disk_space &space, uint64_t more);

// Why opening an input for a copy failed, as the line for standard error
// (without its newline): the read or write error, or the copy that was
// stopped for room.
std::string copy_failure_text(const char *name, const input &in);

// Whether the second name names the very stream the first input reads (a
// FIFO, a socket, standard input named twice), which cannot be opened again
// as a stream of its own.
bool same_stream(const char *first_name, const input &first, const char *second_name);

// Opens the second input. The same input as the first (named once, named
// twice, or under another name) gets a second stream of its own on the
// first's copy when the first had to be copied, since it can be read only once.
input open_second_input(const char *name, const input &first, bool named_once,
                        bool progress_to_terminal);

// Whether two opened inputs are the same file or the same stream of data.
bool same_input(const input &a, const input &b);

// The stream's size: the position after seeking to its end.
uint64_t stream_size(FILE *stream);

// A byte count as a person reads it: "512 bytes", "1.2 GiB".
std::string human_size(uint64_t bytes);
