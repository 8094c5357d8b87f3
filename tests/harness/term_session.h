// End-to-end harness: runs the real bivisor in a pseudo-terminal of a chosen
// size and reads the screen back cell by cell through libvterm, a real
// terminal emulator (text, colours, bold). See tests/README.md.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <termios.h>

// Colour indices as the program's curses colour constants map to them.
constexpr int DEFAULT_COLOUR = -1;
constexpr int BLACK = 0;
constexpr int RED = 1;
constexpr int YELLOW = 3;
constexpr int BLUE = 4;
constexpr int MAGENTA = 5;
constexpr int CYAN = 6;
constexpr int WHITE = 7;

// Key sequences as the harness terminal type sends them in keypad mode.
namespace keys {
constexpr std::string_view UP = "\033OA";
constexpr std::string_view DOWN = "\033OB";
constexpr std::string_view RIGHT = "\033OC";
constexpr std::string_view LEFT = "\033OD";
constexpr std::string_view PAGE_UP = "\033[5~";
constexpr std::string_view PAGE_DOWN = "\033[6~";
constexpr std::string_view ESCAPE = "\033";
constexpr std::string_view CTRL_C = "\003";
} // namespace keys

struct screen_cell {
    std::string text; // the character, UTF-8; " " for an empty cell, "" for the
                      // second column of a wide character
    int fg;           // colour index or DEFAULT_COLOUR
    int bg;
    bool bold;
    bool reverse; // reverse video
};

// What a run printed and how it ended, for runs without a terminal.
struct run_result {
    int status;      // exit status, or 128 + signal
    std::string out; // standard output
    std::string err; // standard error
};

// Runs bivisor with the given arguments and both outputs captured, without a
// terminal; for the cases that end before curses starts, and the listing.
// Standard input is /dev/null, or a pipe that carries `input` when it is not
// empty. With `as_nobody`, the program runs without root's rights (as the
// user nobody when the tests run as root); `env` adds or overrides variables.
run_result run_plain(const std::vector<std::string> &args, bool as_nobody = false,
                     const std::vector<std::string> &env = {}, const std::string &input = "");

// Variables that preload the read-fault library with the given faults
// ("PATH-PART:START:LENGTH:KIND;...", see harness/read_faults.cpp).
std::vector<std::string> fault_environment(const std::string &faults);

// The path of the bivisor binary under test.
const char *bivisor_path();

class term_session {
  public:
    // Starts bivisor with `args` in a rows x cols terminal of type `term`;
    // `env` adds or overrides environment variables ("NAME=value").
    // `program` replaces bivisor, to run a reference tool the same way;
    // `cwd`, when given, is the program's working directory.
    term_session(const std::vector<std::string> &args, int rows, int cols,
                 const std::string &term = "screen-256color",
                 const std::vector<std::string> &env = {}, const char *program = nullptr,
                 const std::string &cwd = "");
    ~term_session();
    term_session(const term_session &) = delete;
    term_session &operator=(const term_session &) = delete;

    void send(std::string_view bytes);
    // A click or double click of button 1 at a screen cell, press and release
    // sent together so that curses composes them within its click interval.
    void click(int row, int col);
    void double_click(int row, int col);
    // A notch of the mouse wheel at a screen cell, away from the user (up,
    // button 4) or towards the user (down, button 5).
    void wheel(int row, int col, bool up);
    // Resizes the terminal (delivers SIGWINCH to the program).
    void resize(int rows, int cols);

    // Reads the program's output until it has been quiet for quiet_ms.
    void settle(int quiet_ms = 120, int timeout_ms = 10000);
    // Reads until `done` holds (checked after each read), then settles; false on timeout.
    bool wait_until(const std::function<bool()> &done, int timeout_ms = 10000);
    // Sends keys and waits for the screen to settle.
    void press(std::string_view bytes, int quiet_ms = 120);

    screen_cell cell(int row, int col) const;
    std::string row_text(int row) const; // the whole row, trailing blanks kept
    std::string text(int row, int col, int length) const;
    // The terminal's cursor: where it stands (row, column), and whether it shows.
    std::pair<int, int> cursor() const;
    bool cursor_visible() const {
        return cursor_visible_;
    }
    int rows() const {
        return rows_;
    }
    int cols() const {
        return cols_;
    }

    // Waits for the program to end; its exit status, or 128 + signal, or -1 on timeout.
    int wait_exit(int timeout_ms = 10000);
    bool running();
    // Everything the program wrote to the terminal so far.
    const std::string &output() const {
        return output_;
    }
    // The terminal modes the program left behind.
    termios modes() const;
    // Closes the terminal, as when a terminal window goes away.
    void hang_up();
    int pid() const {
        return pid_;
    }

  private:
    bool read_some(int timeout_ms);

    int master_ = -1;
    int slave_ = -1;
    int pid_ = -1;
    int status_ = -1;
    int rows_;
    int cols_;
    struct VTerm *vt_ = nullptr;
    struct VTermScreen *screen_ = nullptr;
    std::string output_;
    bool cursor_visible_ = true;
};

// The top bar's offset label: its last `width` characters, which end two
// columns before the right edge (" 0x0000" is 7 wide).
std::string shown_label(const term_session &t, int width = 7);

// The bottom bar's text from column 2, without the blanks after it.
std::string bottom_text(const term_session &t);

// How many beeps the program has sent so far.
size_t beep_count(const term_session &t);

// Waits until the program's first screen is complete: the bottom bar shows
// its status text (after any map build). Fails the test on timeout.
void wait_first_screen(term_session &t, int timeout_ms = 30000);

// Presses "a" and waits until the names row says the pair is aligned: an
// alignment may take longer than a key's quiet time, slower still under the
// sanitizers. Fails the test on timeout.
void press_align(term_session &t, int timeout_ms = 30000);

// Whether the terminal is back in its ordinary line mode (canonical, echoing).
bool terminal_restored(const term_session &t);
