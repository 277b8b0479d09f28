// The Linux command: one dispatch over its commands. "diff" is a word of its
// own; the others run on one machine image (--machine) and are chosen by an
// option: --one-file, --json, --html, --describe, or else the report itself,
// whose bytes go to standard output (on a terminal the terminal is the
// console and keyboard). A fault of the program ends every one of them the
// same way.
#include <getopt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/cli/describe.h"
#include "host/cli/terminal.h"
#include "host/image/image_save.h"
#include "host/sim/sim_run.h"
#include "host/text/safe_text.h"
#include "platform/exit_codes.h"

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

int bad_arguments(const std::string& what)
{
    std::fprintf(stderr, "zeplod: %s (try zeplod --help)\n", what.c_str());
    return exit_bad_input;
}

// What the options of a command on one machine say.
struct MachineArgs {
    std::string machine_path, one_file_path, html_path;
    bool trace = false, describe = false, machine_rows = false, json = false;
    std::vector<std::string> switches;  // the report's switches
};

// Reads the options with getopt_long. Returns -1 when the command goes on,
// else the status to end with (the help, the version, bad arguments).
int parse_machine_args(int argc, char** argv, MachineArgs& args)
{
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
    bool have_machine = false;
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
            args.trace = true;
            break;
        case opt_describe:
            args.describe = true;
            break;
        case opt_machine_rows:
            args.machine_rows = true;
            break;
        case opt_one_file:
            args.one_file_path = optarg;
            if (args.one_file_path.empty())
                return bad_arguments("--one-file needs a file to write");
            break;
        case opt_json:
            args.json = true;
            break;
        case opt_html:
            args.html_path = optarg;
            if (args.html_path.empty())
                return bad_arguments("--html needs a file to write");
            break;
        case 'm':
            if (have_machine)
                return bad_arguments("--machine given twice");
            args.machine_path = optarg;
            if (args.machine_path.empty())
                return bad_arguments("--machine needs an image file");
            have_machine = true;
            break;
        case ':':
            return bad_arguments(std::string(argv[optind - 1]) + (optopt == opt_one_file || optopt == opt_html
                                                                      ? " needs a file to write"
                                                                      : " needs an image file"));
        default:
            return bad_arguments("unknown option " + (optopt ? std::string("-") + static_cast<char>(optopt)
                                                             : std::string(argv[optind - 1])));
        }
    }
    // What getopt_long left, in order: the image when --machine did not
    // name it, then the report's switches.
    args.switches.assign(argv + optind, argv + argc);
    if (!have_machine && !args.switches.empty()) {
        args.machine_path = args.switches.front();
        args.switches.erase(args.switches.begin());
        have_machine = !args.machine_path.empty();
    }
    if (!have_machine)
        return bad_arguments("no machine image given: zeplod IMAGE or zeplod --machine IMAGE");
    if (args.describe && !args.switches.empty())
        return bad_arguments("--describe runs no report and takes no switches: " + args.switches[0]);
    return -1;
}

// The whole machine in one file: nothing for the receiver to look up.
int one_file(const MachineImage& image, const MachineArgs& args)
{
    try {
        save_one_file(image, args.one_file_path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zeplod: %s\n", escape_controls(e.what()).c_str());
        return exit_bad_input;
    }
    return exit_ok;
}

int json(const MachineImage& image, const MachineArgs& args)
{
    return json_command(image, args.switches);
}

int html(const MachineImage& image, const MachineArgs& args)
{
    return html_command(image, args.switches, args.html_path);
}

int describe_image(const MachineImage& image, const MachineArgs&)
{
    describe(image);
    return exit_ok;
}

// The report itself: on a terminal, paged at its height with the keyboard as
// the machine's; otherwise the image says what standard output is.
int report(const MachineImage& image, const MachineArgs& args)
{
    RunOptions options;
    options.switches = args.switches;
    options.on_stdout = write_out;
    if (args.trace)
        options.on_trace = [](const TraceEvent& e) {
            std::fprintf(stderr, "%s\n", escape_controls(trace_line(e)).c_str());
        };
    std::signal(SIGPIPE, SIG_IGN);  // a closed pipe is a failed write, not a kill

    std::unique_ptr<Terminal> terminal;
    int key_fd = -1;
    if (isatty(STDOUT_FILENO)) {
        options.console = true;
        struct winsize size {};
        if (!args.machine_rows && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
            options.console_rows = size.ws_row;
        options.on_stdout = write_screen;
        key_fd = keyboard_fd();
        if (key_fd >= 0) {
            terminal = open_terminal(key_fd);
            options.terminal = terminal.get();
        }
    }

    RunResult result;
    try {
        result = run_image(image, options);
    } catch (const std::invalid_argument& e) {
        terminal.reset();
        return bad_arguments(e.what());
    }
    terminal.reset();
    if (key_fd > STDIN_FILENO)
        close(key_fd);
    if (options.console)
        end_screen_line();
    if (output_pipe_closed()) {
        // The reader has all it wanted: end as a Unix command ends there.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    std::fwrite(result.error_output.data(), 1, result.error_output.size(), stderr);
    if (!result.stop_message.empty())
        std::fprintf(stderr, "zeplod: %s\n", result.stop_message.c_str());
    return result.exit_code;
}

// The commands on one machine, the first whose option was given runs; the
// report when none was.
const struct {
    bool (*chosen)(const MachineArgs&);
    int (*run)(const MachineImage&, const MachineArgs&);
} machine_commands[] = {
    {[](const MachineArgs& a) { return !a.one_file_path.empty(); }, one_file},
    {[](const MachineArgs& a) { return a.json; }, json},
    {[](const MachineArgs& a) { return !a.html_path.empty(); }, html},
    {[](const MachineArgs& a) { return a.describe; }, describe_image},
    {[](const MachineArgs&) { return true; }, report},
};

int machine_command(int argc, char** argv)
{
    MachineArgs args;
    int status = parse_machine_args(argc, argv, args);
    if (status >= 0)
        return status;
    MachineImage image;
    try {
        image = load_image_file(args.machine_path);
    } catch (const ImageError& e) {
        const std::string hint = memory_file_hint(args.machine_path);
        std::fprintf(stderr, "zeplod: %s\n", hint.empty() ? e.what() : hint.c_str());
        return exit_bad_input;
    }
    if (args.one_file_path.empty() && args.json && !args.html_path.empty())
        return bad_arguments("--json and --html: one at a time");
    for (const auto& command : machine_commands)
        if (command.chosen(args))
            return command.run(image, args);
    return exit_ok;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (argc > 1 && std::strcmp(argv[1], "diff") == 0)
            return diff_command(std::vector<std::string>(argv + 2, argv + argc));
        return machine_command(argc, argv);
    } catch (const ProgramFault& e) {
        // A fault of the program, not of the machine: said, then ended as a
        // fault is (the terminal's mode is given back on the way out here).
        std::fprintf(stderr, "zeplod: program fault: %s\n", escape_controls(e.what()).c_str());
        std::abort();
    }
}
