// The Linux command: runs the report on a machine image, writing its bytes to
// standard output; on a terminal the terminal is the console and keyboard.
#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "layout/psp.h"
#include "platform/exit_codes.h"
#include "host/image/image_save.h"
#include "host/image/memory_file.h"
#include "host/text/safe_text.h"
#include "host/sim/sim_run.h"
#include "host/cli/commands.h"

namespace {

const char usage_text[] = "Usage: zeplod [--machine] IMAGE [--trace] [--machine-rows] [SWITCH...]\n"
                          "       zeplod [--machine] IMAGE --describe\n"
                          "       zeplod [--machine] IMAGE --one-file OUT.json\n"
                          "       zeplod [--machine] IMAGE --json [SWITCH...]\n"
                          "       zeplod [--machine] IMAGE --html OUT.html [SWITCH...]\n"
                          "       zeplod diff [--json] [--reporter] A B   (see zeplod diff --help)\n"
                          "Runs the ZEPLOD memory report on a saved DOS machine (a machine image).\n"
                          "\n"
                          "  -m, --machine IMAGE  the machine image (the JSON file) to run on; without\n"
                          "                       --machine, the first argument that is no option\n"
                          "      --trace          print every call, port access and write to standard error\n"
                          "      --describe       describe the image instead of running the report\n"
                          "      --one-file OUT   write the image as one file, its memory inside, and exit\n"
                          "      --json           print the report's facts as JSON instead of the report\n"
                          "      --html OUT       write a page that draws the machine, with the report\n"
                          "      --machine-rows   on a terminal, page at the saved machine's screen rows\n"
                          "                       (its BIOS data) instead of the terminal's height\n"
                          "  -h, --help           show this help and exit\n"
                          "      --version        show the version and exit\n"
                          "  SWITCH...            the report's own switches, such as /L /N /C /?\n"
                          "  --                   what follows are switches, even if they start with -\n"
                          "\n"
                          "When standard output is a terminal, it is the machine's console: the report\n"
                          "pages at the terminal's height and keys come from the keyboard (Esc or\n"
                          "Ctrl-C at a prompt ends the report, status 0). Otherwise the image says\n"
                          "what standard output is and which keys are typed. The machine's own\n"
                          "geometry: --machine-rows, or /N for no pauses at all.\n"
                          "\n"
                          "--one-file and --html replace OUT when it exists: the file is written whole\n"
                          "beside it and then renamed over it (a full disk leaves OUT as it was). OUT\n"
                          "is never a symbolic link, a FIFO, a device, the image or its memory files.\n"
                          "\n"
                          "Exit status: the report's own (0 done, 3 a write to standard output\n"
                          "failed), 2 a bad image or bad arguments, 4 the image has no key left\n"
                          "for a prompt. A closed pipe ends zeplod quietly, by SIGPIPE, as it ends\n"
                          "other commands.\n";

// The keyboard of the controlling terminal in raw mode: no echo, no line
// editing, Enter as a carriage return. Ctrl-C stops the command, except at a
// prompt, where it is the Ctrl-C key the program reads, as on DOS.
volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t at_prompt = 0;    // blocked in the read of a key
volatile sig_atomic_t ctrl_c_typed = 0; // SIGINT came during that read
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
        case 'A': pending_ = 0x48; break;
        case 'B': pending_ = 0x50; break;
        case 'C': pending_ = 0x4D; break;
        case 'D': pending_ = 0x4B; break;
        default: pending_ = c; break;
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

// The last DOS byte the terminal got was no line feed: the report ends with
// a carriage return, which would leave the shell's prompt on its last line.
bool screen_line_open = false;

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

// The command tail in the image's PSP (length at 80h, text from 81h), with
// anything but printable ASCII as <XX>.
std::string image_tail(const MachineImage& image, const std::vector<uint8_t>& memory)
{
    uint32_t at = image.psp * 16u + psp_command_tail_offset;
    std::string text;
    for (uint32_t i = 0; i < memory[at] && i < 127; ++i) {
        uint8_t c = memory[at + 1 + i];
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, c >= 0x20 && c < 0x7F ? "%c" : "<%02X>", c);
        text += escaped;
    }
    return text;
}

void describe(const MachineImage& image)
{
    // The description and the names come from the image: shown escaped.
    std::printf("image: %s\n", escape_controls(image.name).c_str());
    std::printf("description: %s\n", image.description.empty() ? "(none)" : escape_controls(image.description).c_str());
    std::printf("psp: %04X\n", image.psp);
    std::printf("command tail: \"%s\"\n", image_tail(image, flatten_memory(image)).c_str());
    std::printf("fill: %02X\n", image.fill);
    // How much of the address space the pieces give; the rest holds the fill.
    std::vector<bool> given(memory_space_bytes, false);
    for (const MemoryPiece& p : image.memory)
        std::fill_n(given.begin() + p.segment * 16u + p.offset, p.bytes.size(), true);
    size_t covered = static_cast<size_t>(std::count(given.begin(), given.end(), true));
    std::printf("memory: %zu piece%s giving %zu of the %u bytes from 000000h to 10FFEFh%s\n", image.memory.size(),
                image.memory.size() == 1 ? "" : "s", covered, memory_space_bytes,
                covered == memory_space_bytes ? "" : ", the rest is fill");
    for (const MemoryPiece& p : image.memory) {
        uint32_t start = p.segment * 16u + p.offset;
        std::printf("  %04X:%04X  %zu bytes", p.segment, p.offset, p.bytes.size());
        if (!p.bytes.empty())
            std::printf(" (%06Xh-%06Xh)", start, static_cast<unsigned>(start + p.bytes.size() - 1));
        std::printf("  from %s\n", escape_controls(p.source).c_str());
    }
    if (image.fail_after)
        std::printf("stdout: device info %04X, takes %llu bytes, then fails\n", image.device_info,
                    static_cast<unsigned long long>(*image.fail_after));
    else
        std::printf("stdout: device info %04X, no limit\n", image.device_info);
    std::printf("keys: %zu typed ahead%s%s%s, %zu typed%s%s%s\n", image.typed_ahead.size(),
                image.typed_ahead.empty() ? "" : " (", hex_pairs(image.typed_ahead).c_str(),
                image.typed_ahead.empty() ? "" : ")", image.typed.size(), image.typed.empty() ? "" : " (",
                hex_pairs(image.typed).c_str(), image.typed.empty() ? "" : ")");
    std::string cmos;
    for (const auto& c : image.cmos) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "%02X=%02X", c.first, c.second);
        cmos += (cmos.empty() ? " (" : " ") + std::string(entry);
    }
    std::printf("cmos: %zu register%s%s%s\n", image.cmos.size(), image.cmos.size() == 1 ? "" : "s", cmos.c_str(),
                cmos.empty() ? "" : ")");
    std::map<std::string, int> counts;
    for (const CallAnswer& a : image.calls) {
        char key[16];
        std::snprintf(key, sizeof key, "%s %02X", a.kind == CallKind::xms ? "xms" : "int", a.number);
        ++counts[key];
    }
    std::printf("calls: %zu answer%s", image.calls.size(), image.calls.size() == 1 ? "" : "s");
    const char* sep = " (";
    for (const auto& c : counts) {
        std::printf("%s%s: %d", sep, c.first.c_str(), c.second);
        sep = ", ";
    }
    std::printf("%s\n", image.calls.empty() ? "" : ")");
}

int bad_arguments(const std::string& what)
{
    std::fprintf(stderr, "zeplod: %s (try zeplod --help)\n", what.c_str());
    return exit_bad_input;
}

// The first bytes of a regular file, at most `count`; empty when it cannot
// be read. Nothing of this may hang on a FIFO or wander off through a link.
std::string file_head(const std::string& path, size_t count)
{
    try {
        return read_file_start(path, count);
    } catch (const FileError&) {
        return "";
    }
}

// A file given as the image that holds memory, not JSON text (gzip or raw
// bytes): says so, and names the images beside
// it that name this file, so that the user can give one of those instead.
// Empty when the file does not look like memory.
std::string memory_file_hint(const std::string& path)
{
    // Memory begins with the interrupt vectors, full of zero bytes; the
    // compressed forms with their own magic bytes.
    const std::string head = file_head(path, 512);
    const bool gzip = head.size() >= 2 && head[0] == '\x1F' && head[1] == '\x8B';
    if (!gzip && head.find('\0') == std::string::npos)
        return "";
    const std::string folder = folder_of(path);
    const std::string name = std::filesystem::path(path).filename().string();
    std::vector<std::string> naming;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            std::string other = e->d_name;
            if (other.size() < 5)
                continue;
            std::string ext = other.substr(other.size() - 4);
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext != "json" && ext != ".jsn")
                continue;
            const std::string candidate = (std::filesystem::path(path).parent_path() / other).string();
            // A quick look, not a parse: the image names its memory files as strings.
            if (file_head(candidate, image_text_bytes_max).find("\"" + name + "\"") != std::string::npos)
                naming.push_back(candidate);
        }
        closedir(dir);
    }
    std::sort(naming.begin(), naming.end());
    std::string hint = escape_controls(path) + " looks like a memory file, not a machine image; ";
    if (naming.empty())
        return hint + "give the image (the JSON file) that names it";
    hint += "it is named by ";
    for (size_t i = 0; i < naming.size(); ++i)
        hint += (i == 0 ? "" : ", ") + escape_controls(naming[i]);
    return hint + ": zeplod --machine " + escape_controls(naming[0]);
}

// A key source for the terminal mode: the standard input when it is the
// terminal, else the controlling terminal; -1 when there is none.
int keyboard_fd()
{
    if (isatty(STDIN_FILENO))
        return STDIN_FILENO;
    return open("/dev/tty", O_RDONLY | O_CLOEXEC);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "diff") == 0)
        return diff_command(std::vector<std::string>(argv + 2, argv + argc));
    enum { opt_trace = 256, opt_describe, opt_version, opt_machine_rows, opt_one_file, opt_json, opt_html };
    static const option long_options[] = {
        {"machine", required_argument, nullptr, 'm'},
        {"trace", no_argument, nullptr, opt_trace},
        {"describe", no_argument, nullptr, opt_describe},
        {"machine-rows", no_argument, nullptr, opt_machine_rows},
        {"one-file", required_argument, nullptr, opt_one_file},
        {"json", no_argument, nullptr, opt_json},
        {"html", required_argument, nullptr, opt_html},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, opt_version},
        {nullptr, 0, nullptr, 0},
    };
    std::string machine_path, one_file_path, html_path;
    bool json_out = false;
    bool have_machine = false, trace = false, describe_only = false, machine_rows = false;
    opterr = 0;  // the messages below say it in the command's own words
    for (int c; (c = getopt_long(argc, argv, ":m:h", long_options, nullptr)) != -1;) {
        switch (c) {
        case 'h':
            std::fputs(usage_text, stdout);
            return exit_ok;
        case opt_version:
            std::printf("zeplod %s\n", ZEPLOD_VERSION);
            return exit_ok;
        case opt_trace:
            trace = true;
            break;
        case opt_describe:
            describe_only = true;
            break;
        case opt_machine_rows:
            machine_rows = true;
            break;
        case opt_one_file:
            one_file_path = optarg;
            if (one_file_path.empty())
                return bad_arguments("--one-file needs a file to write");
            break;
        case opt_json:
            json_out = true;
            break;
        case opt_html:
            html_path = optarg;
            if (html_path.empty())
                return bad_arguments("--html needs a file to write");
            break;
        case 'm':
            if (have_machine)
                return bad_arguments("--machine given twice");
            machine_path = optarg;
            if (machine_path.empty())
                return bad_arguments("--machine needs an image file");
            have_machine = true;
            break;
        case ':':
            return bad_arguments(std::string(argv[optind - 1]) +
                                 (optopt == opt_one_file || optopt == opt_html ? " needs a file to write" : " needs an image file"));
        default:
            return bad_arguments("unknown option " +
                                 (optopt ? std::string("-") + static_cast<char>(optopt) : std::string(argv[optind - 1])));
        }
    }
    // What getopt_long left, in order: the image when --machine did not
    // name it, then the report's switches.
    std::vector<std::string> switches(argv + optind, argv + argc);
    if (!have_machine && !switches.empty()) {
        machine_path = switches.front();
        switches.erase(switches.begin());
        have_machine = !machine_path.empty();
    }
    if (!have_machine)
        return bad_arguments("no machine image given: zeplod IMAGE or zeplod --machine IMAGE");
    if (describe_only && !switches.empty())
        return bad_arguments("--describe runs no report and takes no switches: " + switches[0]);

    MachineImage image;
    try {
        image = load_image_file(machine_path);
    } catch (const ImageError& e) {
        const std::string hint = memory_file_hint(machine_path);
        std::fprintf(stderr, "zeplod: %s\n", hint.empty() ? e.what() : hint.c_str());
        return exit_bad_input;
    }
    if (!one_file_path.empty()) {
        // The whole machine in one file: nothing for the receiver to look up.
        try {
            save_one_file(image, one_file_path);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zeplod: %s\n", escape_controls(e.what()).c_str());
            return exit_bad_input;
        }
        return exit_ok;
    }
    if (json_out || !html_path.empty()) {
        if (json_out && !html_path.empty())
            return bad_arguments("--json and --html: one at a time");
        return json_out ? json_command(image, switches) : html_command(image, switches, html_path);
    }
    if (describe_only) {
        describe(image);
        return exit_ok;
    }

    RunOptions options;
    options.switches = switches;
    options.on_stdout = write_out;
    if (trace)
        options.on_trace = [](const TraceEvent& e) {
            std::fprintf(stderr, "%s\n", escape_controls(trace_line(e)).c_str());
        };
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, not a kill

    std::unique_ptr<TtyTerminal> terminal;
    int key_fd = -1;
    if (isatty(STDOUT_FILENO)) {
        options.console = true;
        struct winsize size {};
        if (!machine_rows && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
            options.console_rows = size.ws_row;
        options.on_stdout = write_screen;
        key_fd = keyboard_fd();
        if (key_fd >= 0) {
            terminal = std::make_unique<TtyTerminal>(key_fd);
            if (terminal->start())
                options.terminal = terminal.get();
            else
                terminal.reset();
        }
    }

    RunResult result;
    try {
        result = run_image(image, options);
    } catch (const std::invalid_argument& e) {
        terminal.reset();
        return bad_arguments(e.what());
    } catch (const ProgramFault& e) {
        terminal.reset();
        std::fprintf(stderr, "zeplod: program fault: %s\n", e.what());
        std::abort();
    }
    terminal.reset();
    if (key_fd > STDIN_FILENO)
        close(key_fd);
    // On a terminal only: into a file or a pipe the bytes stay the DOS ones.
    if (options.console && screen_line_open && !pipe_closed)
        write_out("\n", 1);
    if (pipe_closed) {
        // The reader has all it wanted: end as a Unix command ends there.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    std::fwrite(result.error_output.data(), 1, result.error_output.size(), stderr);
    if (!result.stop_message.empty())
        std::fprintf(stderr, "zeplod: %s\n", result.stop_message.c_str());
    return result.exit_code;
}
