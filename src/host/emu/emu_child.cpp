// run_exe in a child process: the child sends its result through a pipe, so
// that an emulator that aborts or never ends takes only the child with it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "host/emu/emu_run.h"

namespace {

// Forks the process, runs the emulator in the copy and rebuilds its RunResult, or its exception,
// in the caller. The child packs an Outcome and then the fields into one byte string with Writer;
// the parent collects the pipe up to its end, checks how the child ended, and unpacks with Reader.
// The bytes carry no field names or types, so both sides must keep the same order and sizes.
// Native layout is enough because both ends are the same program.
static_assert(std::is_trivially_copyable<TraceEvent>::value, "trace events go through the pipe as bytes");
static_assert(std::is_trivially_copyable<MemoryWrite>::value, "memory writes go through the pipe as bytes");

// How the child's run ended.
enum class Outcome : uint8_t { result, exe_error, program_fault, other };

// Strings and lists go as a 64-bit count followed by their contents, so "ok" takes 8 + 2 bytes and
// an empty one just the 8 of its count.
struct Writer {
    std::string bytes;
    void raw(const void* p, size_t n)
    {
        if (n)  // an empty vector may have no data pointer
            bytes.append(static_cast<const char*>(p), n);
    }
    template <typename T>
    void value(const T& v)
    {
        raw(&v, sizeof v);
    }
    void text(const std::string& s)
    {
        value<uint64_t>(s.size());
        raw(s.data(), s.size());
    }
    template <typename T>
    void list(const std::vector<T>& v)
    {
        value<uint64_t>(v.size());
        raw(v.data(), v.size() * sizeof(T));
    }
};

struct Reader {
    const std::string& bytes;
    size_t at = 0;
    void raw(void* p, size_t n)
    {
        // `at` never passes the end, so the subtraction cannot wrap, and a huge `n` cannot
        // overflow as `at + n` could. With 10 bytes and `at` 8, asking for 4 finds 2 left and
        // throws.
        if (bytes.size() - at < n)
            throw ProgramFault("the emulator's child process sent a short result");
        if (n)
            std::memcpy(p, bytes.data() + at, n);
        at += n;
    }
    template <typename T>
    T value()
    {
        T v;
        raw(&v, sizeof v);
        return v;
    }
    std::string text()
    {
        std::string s(value<uint64_t>(), '\0');
        raw(&s[0], s.size());
        return s;
    }
    template <typename T>
    std::vector<T> list()
    {
        std::vector<T> v(value<uint64_t>());
        raw(v.data(), v.size() * sizeof(T));
        return v;
    }
};

[[noreturn]] void child(int fd,
                        const MachineImage& image,
                        const DosExe& exe,
                        const RunOptions& options,
                        const EmuLimits& limits,
                        bool want_memory)
{
    // The default action of SIGALRM kills the child, which the parent reports as a run that took
    // too long. A limit of 0 sets no alarm.
    alarm(limits.seconds);
    Writer w;
    try {
        std::vector<uint8_t> memory;
        RunResult r = run_exe(image, exe, options, limits, want_memory ? &memory : nullptr);
        // Nothing is packed until run_exe has returned, so if it throws, the handlers below start
        // with an empty string and their Outcome comes first.
        w.value(Outcome::result);
        w.value(r.exit_code);
        w.text(r.output);
        w.text(r.error_output);
        w.list(r.trace);
        w.value(r.device_info);
        w.list(r.memory_writes);
        w.text(r.stop_message);
        w.value(r.call_failed);
        // Sent even when no memory was wanted, as an empty list, so that the layout stays the
        // same.
        w.list(memory);
    } catch (const ExeError& e) {
        w.value(Outcome::exe_error);
        w.text(e.what());
    } catch (const ProgramFault& e) {
        w.value(Outcome::program_fault);
        w.text(e.what());
    } catch (const std::exception& e) {
        w.value(Outcome::other);
        w.text(e.what());
    } catch (...) {
        w.value(Outcome::other);
        w.text("an exception of the run's own callbacks");
    }
    write_all(fd, w.bytes);
    _exit(0);  // no exit handlers: they belong to the parent
}

}  // namespace

RunResult run_exe_in_child(const MachineImage& image,
                           const DosExe& exe,
                           const RunOptions& options,
                           const EmuLimits& limits,
                           std::vector<uint8_t>* program_memory)
{
    int status = 0;
    const std::string bytes = output_of_child(
        [&](int fd) { child(fd, image, exe, options, limits, program_memory != nullptr); }, status);
    // Tested before the bytes: a killed child has usually sent nothing, and the signal says more
    // than a missing result.
    if (WIFSIGNALED(status))
        throw ProgramFault(WTERMSIG(status) == SIGALRM
                               ? "the emulated run took more than " + std::to_string(limits.seconds) +
                                     " seconds"
                               : "the emulator died (signal " + std::to_string(WTERMSIG(status)) + ")");
    if (bytes.empty())
        throw ProgramFault("the emulator's child process ended (status " +
                           std::to_string(WEXITSTATUS(status)) + ") without a result");
    Reader r{bytes};
    switch (r.value<Outcome>()) {
    case Outcome::exe_error:
        throw ExeError(r.text());
    case Outcome::program_fault:
        throw ProgramFault(r.text());
    case Outcome::other:
        throw std::runtime_error(r.text());
    case Outcome::result:
        break;
    }
    RunResult result;
    // The types named here must match the RunResult fields, whose types Writer deduces: a
    // different size would shift everything after it.
    result.exit_code = r.value<int>();
    result.output = r.text();
    result.error_output = r.text();
    result.trace = r.list<TraceEvent>();
    result.device_info = r.value<uint16_t>();
    result.memory_writes = r.list<MemoryWrite>();
    result.stop_message = r.text();
    result.call_failed = r.value<bool>();
    std::vector<uint8_t> memory = r.list<uint8_t>();
    if (program_memory)
        *program_memory = std::move(memory);
    return result;
}

std::string output_of_child(const std::function<void(int fd)>& child, int& status)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::fflush(stdout);  // nothing buffered to be written twice
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        close(fds[0]);
        child(fds[1]);
        _exit(0);
    }
    // While the parent held its own write end open, the read below would never see the end of the
    // pipe.
    close(fds[1]);
    std::string bytes;
    char chunk[65536];
    for (;;) {
        // Drained before waitpid: a result larger than the pipe's buffer blocks the child until
        // someone reads, and waiting first would hang both.
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return bytes;
}

// A failed write returns without a word; the parent notices it as an empty or short result.
void write_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}
