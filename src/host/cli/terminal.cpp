// The terminal of the Linux command: raw mode, signals, the screen's bytes.
#include "host/cli/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "host/sim/sim_run.h"
#include "host/text/safe_text.h"

namespace {

// The keyboard of the controlling terminal in raw mode: no echo, no line
// editing, Enter as a carriage return. Ctrl-C stops the command, except at a
// prompt, where it is the Ctrl-C key the program reads, as on DOS.
volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t at_prompt = 0;     // blocked in the read of a key
volatile sig_atomic_t ctrl_c_typed = 0;  // SIGINT came during that read
int raw_fd = -1;
struct termios saved_mode;

void restore_terminal()
{
    if (raw_active) {
        tcsetattr(raw_fd, TCSANOW, &saved_mode);
        raw_active = 0;
    }
}

void on_signal(int sig)
{
    if (sig == SIGINT && at_prompt) {
        ctrl_c_typed = 1;  // the read returns EINTR: no SA_RESTART below
        return;
    }
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

class TtyTerminal : public Terminal {
public:
    explicit TtyTerminal(int fd) : fd_(fd) {}
    ~TtyTerminal() override { restore_terminal(); }

    bool start()
    {
        if (tcgetattr(fd_, &saved_mode) != 0)
            return false;
        struct termios raw = saved_mode;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        raw_fd = fd_;
        struct sigaction action {};
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaction(sig, &action, nullptr);
        raw_active = 1;
        if (tcsetattr(fd_, TCSANOW, &raw) != 0) {
            raw_active = 0;
            return false;
        }
        return true;
    }

    bool poll_key(uint8_t& key) override
    {
        if (!pending_ && !more_within(0))
            return false;
        return read_key(key);
    }

    bool wait_key(uint8_t& key) override { return read_key(key); }

private:
    static constexpr uint8_t escape = 0x1B;
    static constexpr int escape_sequence_ms = 30;

    bool more_within(int ms)
    {
        struct pollfd p = {fd_, POLLIN, 0};
        return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
    }

    // The rest of a terminal's escape sequence (an arrow or function key:
    // ESC [ ... final, or ESC O final), read whole and given as a DOS
    // extended key, 00 and then a code: the four arrows as on a PC
    // keyboard, any other key as its final byte. Only a lone ESC is Esc.
    uint8_t sequence_key()
    {
        uint8_t c = 0;
        if (!read_byte(c) || (c != '[' && c != 'O'))
            return escape;  // Alt and a key: the ESC stands for itself
        while (read_byte(c) && !(c >= 0x40 && c <= 0x7E)) {
        }
        switch (c) {
        case 'A':
            pending_ = 0x48;
            break;
        case 'B':
            pending_ = 0x50;
            break;
        case 'C':
            pending_ = 0x4D;
            break;
        case 'D':
            pending_ = 0x4B;
            break;
        default:
            pending_ = c;
            break;
        }
        return 0x00;
    }

    bool read_key(uint8_t& key)
    {
        if (pending_) {
            key = pending_;
            pending_ = 0;
            return true;
        }
        if (!read_byte(key))
            return false;
        if (key == escape && more_within(escape_sequence_ms))
            key = sequence_key();
        return true;
    }

    bool read_byte(uint8_t& key)
    {
        at_prompt = 1;
        while (true) {
            ssize_t n = read(fd_, &key, 1);
            if (n < 0 && errno == EINTR && ctrl_c_typed) {
                ctrl_c_typed = 0;
                key = 0x03;
                n = 1;
            }
            if (n == 1 || !(n < 0 && errno == EINTR)) {
                at_prompt = 0;
                return n == 1;
            }
        }
    }

    int fd_;
    uint8_t pending_ = 0;  // the second code of an extended key
};

// Standard output is a pipe whose reader has gone (head, a pager left early).
bool pipe_closed = false;

// The last DOS byte the terminal got was no line feed: the report ends with
// a carriage return, which would leave the shell's prompt on its last line.
bool screen_line_open = false;

}  // namespace

// Writes to the real standard output; returns how many bytes it took.
size_t write_out(const char* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(STDOUT_FILENO, bytes + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE)
            pipe_closed = true;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// On a terminal, the report's bytes as the DOS screen shows them (never a
// raw control code: an image's names and tails could drive the terminal).
// Returns how many of the DOS bytes went out whole.
size_t write_screen(const char* bytes, size_t count)
{
    std::string text;
    std::vector<size_t> ends;  // where each DOS byte's glyph ends in `text`
    ends.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        cp437_to_utf8(bytes + i, 1, text);
        ends.push_back(text.size());
    }
    size_t done = write_out(text.data(), text.size());
    const auto whole = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), done) - ends.begin());
    if (whole > 0)
        screen_line_open = bytes[whole - 1] != '\n';
    return whole;
}

// A key source for the terminal mode: the standard input when it is the
// terminal, else the controlling terminal; -1 when there is none.
int keyboard_fd()
{
    if (isatty(STDIN_FILENO))
        return STDIN_FILENO;
    return open("/dev/tty", O_RDONLY | O_CLOEXEC);
}

bool output_pipe_closed()
{
    return pipe_closed;
}

void end_screen_line()
{
    if (screen_line_open && !pipe_closed)
        write_out("\n", 1);
}

std::unique_ptr<Terminal> open_terminal(int fd)
{
    auto terminal = std::make_unique<TtyTerminal>(fd);
    if (!terminal->start())
        return nullptr;
    return terminal;
}
