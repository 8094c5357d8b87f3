// The end-to-end harness at work: the real binary in a pseudo-terminal, its
// screen read back through libvterm.
#include "term_session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>

extern "C" {
#include <vterm.h>
}

namespace {

using clock_type = std::chrono::steady_clock;

int elapsed_ms(clock_type::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - since).count());
}

std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (std::string &s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The child's environment: the parent's, without anything that would
// override the terminal's real size, with TERM and the extras set (an extra
// replaces the parent's variable of the same name).
std::vector<std::string> child_environment(const std::string &term,
                                           const std::vector<std::string> &extra) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("LINES=") || entry.starts_with("COLUMNS=") ||
            entry.starts_with("TERM=") || entry.starts_with("ESCDELAY=")) {
            continue;
        }
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        if (std::any_of(extra.begin(), extra.end(),
                        [&](const std::string &x) { return x.starts_with(name); })) {
            continue;
        }
        env.emplace_back(entry);
    }
    if (!term.empty()) {
        env.push_back("TERM=" + term);
    }
    for (const std::string &e : extra) {
        env.push_back(e);
    }
    return env;
}

int decode_status(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

std::string utf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xc0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xe0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        s += static_cast<char>(0xf0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    }
    return s;
}

int colour_index(const VTermColor &c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        return DEFAULT_COLOUR;
    }
    if (VTERM_COLOR_IS_INDEXED(&c)) {
        return c.indexed.idx;
    }
    return 1000 + (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue); // not expected
}

std::string read_all(int fd) {
    std::string s;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            s.append(buffer, static_cast<size_t>(n));
        }
    }
    return s;
}

} // namespace

const char *bivisor_path() {
    return BIVISOR_PATH;
}

std::vector<std::string> fault_environment(const std::string &faults) {
    // The sanitizer runtime must otherwise come first among the libraries.
    const char *asan = getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" READ_FAULTS_PATH, "BIVISOR_FAULTS=" + faults,
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                ":verify_asan_link_order=0"};
}

run_result run_plain(const std::vector<std::string> &args, bool as_nobody,
                     const std::vector<std::string> &env, const std::string &input) {
    int out[2];
    int err[2];
    int in[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(in) != 0) {
        throw std::runtime_error("pipe");
    }
    std::vector<std::string> argv{bivisor_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = child_environment("", env);
    const pid_t pid = fork();
    if (pid == 0) {
        if (input.empty()) {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
        } else {
            dup2(in[0], 0);
        }
        close(in[0]);
        close(in[1]);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        // Only root needs to give up its rights: anyone else is refused anyway.
        if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(126);
        }
        auto pointers = c_strings(argv);
        auto env_pointers = c_strings(environment);
        execve(pointers[0], pointers.data(), env_pointers.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    close(in[0]);
    // The input goes to the pipe from a thread of its own, so that it may be
    // larger than the pipe holds while the outputs are read.
    std::thread feeder([&] {
        for (size_t done = 0; done < input.size();) {
            const ssize_t n = write(in[1], input.data() + done, input.size() - done);
            if (n <= 0 && errno != EINTR) {
                break;
            }
            done += n > 0 ? static_cast<size_t>(n) : 0;
        }
        close(in[1]);
    });
    run_result result;
    // Messages are short, so reading one pipe to its end before the other cannot stall.
    result.out = read_all(out[0]);
    result.err = read_all(err[0]);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    feeder.join();
    result.status = decode_status(status);
    if (result.err.find("Sanitizer") != std::string::npos ||
        result.err.find("runtime error:") != std::string::npos) {
        ADD_FAILURE() << "sanitizer report from the program:\n" << result.err;
    }
    return result;
}

term_session::term_session(const std::vector<std::string> &args, int rows, int cols,
                           const std::string &term, const std::vector<std::string> &env,
                           const char *program, const std::string &cwd)
    : rows_(rows), cols_(cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty");
    }
    std::vector<std::string> argv{program != nullptr ? program : bivisor_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = child_environment(term, env);
    pid_ = fork();
    if (pid_ == 0) {
        close(master_);
        login_tty(slave_); // new session with the pty as its controlling terminal
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        auto arg_pointers = c_strings(argv);
        auto env_pointers = c_strings(environment);
        execve(arg_pointers[0], arg_pointers.data(), env_pointers.data());
        _exit(127);
    }
    // The parent keeps its slave descriptor so that the terminal's modes can
    // still be read after the program has ended.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // Only the cursor's visibility is followed; libvterm keeps the rest.
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks c{};
        c.settermprop = [](VTermProp prop, VTermValue *value, void *user) {
            if (prop == VTERM_PROP_CURSORVISIBLE) {
                static_cast<term_session *>(user)->cursor_visible_ = value->boolean != 0;
            }
            return 1;
        };
        return c;
    }();
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

term_session::~term_session() {
    // A sanitizer report from the program fails the test that ran it.
    if (output_.find("Sanitizer") != std::string::npos ||
        output_.find("runtime error:") != std::string::npos) {
        ADD_FAILURE() << "sanitizer report from the program:\n" << output_;
    }
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
    if (slave_ >= 0) {
        close(slave_);
    }
    vterm_free(vt_);
}

bool term_session::read_some(int timeout_ms) {
    if (master_ < 0) {
        return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) {
        return false;
    }
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    vterm_input_write(vt_, buffer, static_cast<size_t>(n));
    return true;
}

void term_session::settle(int quiet_ms, int timeout_ms) {
    const auto start = clock_type::now();
    auto last = clock_type::now();
    while (elapsed_ms(start) < timeout_ms) {
        if (read_some(10)) {
            last = clock_type::now();
        } else if (elapsed_ms(last) >= quiet_ms) {
            return;
        }
    }
}

bool term_session::wait_until(const std::function<bool()> &done, int timeout_ms) {
    const auto start = clock_type::now();
    while (!done()) {
        if (elapsed_ms(start) >= timeout_ms) {
            return false;
        }
        read_some(20);
    }
    settle(50);
    return true;
}

void term_session::send(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (errno == EAGAIN || errno == EINTR) {
            read_some(10);
        } else {
            return;
        }
    }
}

void term_session::press(std::string_view bytes, int quiet_ms) {
    send(bytes);
    settle(quiet_ms);
}

namespace {
// A mouse report in the terminal type's basic protocol: button, column and
// row, each offset by 32 (and positions counted from 1).
std::string mouse_report(int button, int row, int col) {
    std::string s = "\033[M";
    s += static_cast<char>(32 + button);
    s += static_cast<char>(33 + col);
    s += static_cast<char>(33 + row);
    return s;
}
} // namespace

void term_session::click(int row, int col) {
    send(mouse_report(0, row, col) + mouse_report(3, row, col));
}

void term_session::double_click(int row, int col) {
    const std::string one = mouse_report(0, row, col) + mouse_report(3, row, col);
    send(one + one);
}

void term_session::wheel(int row, int col, bool up) {
    // The wheel's buttons are 4 and 5: 64 and 65 in the report.
    send(mouse_report(up ? 64 : 65, row, col));
}

void term_session::resize(int rows, int cols) {
    rows_ = rows;
    cols_ = cols;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    vterm_set_size(vt_, rows, cols);
    ioctl(master_, TIOCSWINSZ, &size); // the kernel sends SIGWINCH to the program
}

screen_cell term_session::cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    screen_cell result;
    // The cell after a wide character continues it: its text is empty.
    const bool continuation = c.chars[0] == static_cast<uint32_t>(-1);
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0 && !continuation; ++i) {
        result.text += utf8(c.chars[i]);
    }
    if (result.text.empty() && !continuation) {
        result.text.push_back(' ');
    }
    result.fg = colour_index(c.fg, true);
    result.bg = colour_index(c.bg, false);
    result.bold = c.attrs.bold != 0;
    result.reverse = c.attrs.reverse != 0;
    return result;
}

std::string term_session::row_text(int row) const {
    return text(row, 0, cols_);
}

std::string term_session::text(int row, int col, int length) const {
    std::string s;
    for (int c = col; c < col + length && c < cols_; ++c) {
        s += cell(row, c).text;
    }
    return s;
}

std::pair<int, int> term_session::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row, pos.col};
}

bool term_session::running() {
    if (pid_ <= 0 || status_ != -1) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = decode_status(status);
        return false;
    }
    return true;
}

int term_session::wait_exit(int timeout_ms) {
    const auto start = clock_type::now();
    while (running()) {
        if (elapsed_ms(start) >= timeout_ms) {
            return -1;
        }
        read_some(10);
    }
    settle(30, 1000);
    return status_;
}

termios term_session::modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

void term_session::hang_up() {
    close(master_);
    master_ = -1;
}

void wait_first_screen(term_session &t, int timeout_ms) {
    const bool shown =
        t.wait_until([&] { return t.text(t.rows() - 1, 2, 5) == "Quit:"; }, timeout_ms);
    EXPECT_TRUE(shown) << "no first screen; bottom row: " << t.row_text(t.rows() - 1);
}

void press_align(term_session &t, int timeout_ms) {
    t.send("a");
    const bool aligned = t.wait_until(
        [&] {
            for (int row = 0; row < t.rows(); ++row) {
                if (t.row_text(row).find(" aligned") != std::string::npos) {
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    EXPECT_TRUE(aligned) << "not aligned; bottom row: " << t.row_text(t.rows() - 1);
}

bool terminal_restored(const term_session &t) {
    const termios m = t.modes();
    return (m.c_lflag & ICANON) && (m.c_lflag & ECHO);
}

std::string shown_label(const term_session &t, int width) {
    return t.text(0, t.cols() - 2 - width, width);
}

std::string bottom_text(const term_session &t) {
    std::string s = t.row_text(t.rows() - 1).substr(2);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

size_t beep_count(const term_session &t) {
    return static_cast<size_t>(std::count(t.output().begin(), t.output().end(), '\a'));
}
