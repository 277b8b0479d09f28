// The zeplod command on a terminal (a pseudo-terminal of a given size) and
// into a pipe that closes: the page follows the terminal's height, keys come
// from the keyboard, and a reader that leaves early ends the run quietly.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/command_run.h"

namespace {

const std::string capture = std::string(ZEPLOD_TEST_DATA) + "/captures/dosbox-default.json";

struct TerminalRun {
    int status = -1;     // exit status, -1 when zeplod did not exit
    std::string screen;  // what the terminal received
};

// Reads what the terminal got until `marker` has come `count` times (or
// the terminal closes, or 10 s pass).
void read_until(int fd, std::string& screen, const std::string& marker, int count)
{
    for (;;) {
        int seen = 0;
        for (size_t at = 0; !marker.empty() && (at = screen.find(marker, at)) != std::string::npos; ++at)
            ++seen;
        if (!marker.empty() && seen >= count)
            return;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return;
        screen.append(chunk, static_cast<size_t>(n));
    }
}

// Runs zeplod on a terminal of `rows` rows; at the n-th prompt it types keys[n-1].
TerminalRun on_terminal(unsigned short rows, std::vector<std::string> args, const std::vector<std::string>& keys)
{
    TerminalRun run;
    struct winsize size = {rows, 80, 0, 0};
    int master = -1;
    std::string path = zeplod_path();
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0)
        return run;
    if (pid == 0) {
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    for (size_t k = 0; k < keys.size(); ++k) {
        read_until(master, run.screen, " - More - ", static_cast<int>(k + 1));
        // Keys typed ahead of a prompt are thrown away, as on DOS: type
        // once zeplod waits, as a user who has read the prompt would.
        usleep(200 * 1000);
        ssize_t ignored = write(master, keys[k].data(), keys[k].size());
        (void)ignored;
    }
    read_until(master, run.screen, "", 0);
    close(master);
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid && WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    return run;
}

// The lines the terminal showed before the first prompt.
int lines_before_prompt(const std::string& screen)
{
    int lines = 0;
    for (size_t i = 0; i < screen.size() && i < screen.find(" - More - "); ++i)
        lines += screen[i] == '\n';
    return lines;
}

class ZeplodTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(zeplod_path().c_str(), X_OK) != 0)
            GTEST_SKIP() << "no zeplod at " << zeplod_path();
    }
};

// The capture's BIOS says 25 rows; the terminal's height wins unless
// --machine-rows asks for the machine's. A page is its lines and the prompt.
TEST_F(ZeplodTerminal, PagesAtTheTerminalsHeight)
{
    struct Case {
        const char* name;
        unsigned short rows;
        bool machine_rows;
        int lines;  // before the first prompt
    };
    const Case cases[] = {
        {"12-row terminal", 12, false, 11},
        {"20-row terminal", 20, false, 19},
        {"3 rows: still the header and a row (and the fixed rows)", 3, false, 7},
        {"the machine's own 25 rows", 12, true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--machine", capture};
        if (c.machine_rows)
            args.push_back("--machine-rows");
        TerminalRun r = on_terminal(c.rows, args, {"\x1b"});
        EXPECT_EQ(r.status, 0) << r.screen;
        EXPECT_EQ(lines_before_prompt(r.screen), c.lines) << r.screen;
    }
}

// The report ends with a carriage return; on a terminal a line feed
// follows, so that the shell's prompt gets a line of its own. (The image is
// named without --machine.) Into a pipe the bytes stay DOS's, with no line
// feed at the end (ZeplodCommand.WritesTheReportBytesAndItsExitStatus).
TEST_F(ZeplodTerminal, TheLastLineIsEndedOnATerminal)
{
    TerminalRun r = on_terminal(25, {capture, "/N"}, {});
    EXPECT_EQ(r.status, 0) << r.screen;
    ASSERT_GE(r.screen.size(), 2u);
    EXPECT_EQ(r.screen.back(), '\n') << r.screen.substr(r.screen.size() - 40);
    EXPECT_NE(r.screen.find("Total"), std::string::npos);
}

// An arrow key sends ESC [ A; it turns the page as any key does. Esc alone
// ends the report at the prompt, exit status 0.
TEST_F(ZeplodTerminal, ArrowTurnsThePageEscEndsTheRun)
{
    TerminalRun r = on_terminal(12, {"--machine", capture}, {"\x1b[A", "\x1b"});
    EXPECT_EQ(r.status, 0) << r.screen;
    size_t first = r.screen.find(" - More - ");
    ASSERT_NE(first, std::string::npos) << r.screen;
    size_t second = r.screen.find(" - More - ", first + 1);
    ASSERT_NE(second, std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find(" - More - ", second + 1), std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find("Press any key"), std::string::npos);
}

// Ctrl-C at a prompt is the Ctrl-C key, which ends the report there with
// status 0 as on DOS, not the signal that kills the command.
TEST_F(ZeplodTerminal, CtrlCAtAPromptEndsTheRunAsOnDos)
{
    TerminalRun r = on_terminal(12, {"--machine", capture}, {"\x03"});
    EXPECT_EQ(r.status, 0) << r.screen;
    size_t first = r.screen.find(" - More - ");
    ASSERT_NE(first, std::string::npos) << r.screen;
    EXPECT_EQ(r.screen.find(" - More - ", first + 1), std::string::npos) << r.screen;
}

// A pipe whose reader has gone: no message, killed by SIGPIPE as other
// commands are (the shell shows status 141), not the full disk's 3.
TEST_F(ZeplodTerminal, ClosedPipeEndsTheRunQuietly)
{
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);
    std::string err_path = ::testing::TempDir() + "zeplod_pipe" + std::to_string(getpid()) + ".err";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execl(zeplod_path().c_str(), "zeplod", "--machine", capture.c_str(), "/N", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGPIPE) << "status " << raw;
    EXPECT_EQ(slurp(err_path), "");
}

}  // namespace
