// Runs a machine on the Linux build and on ZEPLOD.EXE and says what differs.
#include "emu/emu_compare.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// The events compared one by one: the memory writes are compared as what
// they leave (the emulated run finds them after the run, not in order).
std::vector<TraceEvent> without_memory_writes(const Trace& trace)
{
    std::vector<TraceEvent> events;
    for (const TraceEvent& e : trace)
        if (e.kind != TraceKind::memory_write)
            events.push_back(e);
    return events;
}

// Linear address -> the value the run left there, where it changed.
std::map<uint32_t, uint8_t> left_written(const std::vector<MemoryWrite>& writes)
{
    // Keyed by linear address, because different segment:offset pairs can name one byte: 0116:0001
    // and 0115:0011 are both 01161h.
    std::map<uint32_t, uint8_t> first, last;
    for (const MemoryWrite& w : writes) {
        uint32_t at = w.segment * 16u + w.offset;
        // emplace leaves an existing entry alone, so `first` keeps the value from before the
        // earliest write, while the assignment below lets the newest value win. This relies on the
        // writes being in order. A byte taken from 00h to 05h and back to 00h counts as unchanged.
        first.emplace(at, w.old_value);
        last[at] = w.new_value;
    }
    std::map<uint32_t, uint8_t> changed;
    for (const auto& l : last)
        if (first[l.first] != l.second)
            changed.insert(l);
    return changed;
}

// Where two outputs part, with 40 bytes on each side, control bytes as <XX>.
std::string first_byte_difference(const char* what, const std::string& a, const std::string& b)
{
    // Ends at the first unequal byte, or at the shorter length when one output is the beginning of
    // the other.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    auto around = [&](const std::string& s) {
        // Sizes are unsigned, so i - 40 would wrap to a huge start for a difference within the
        // first 40 bytes.
        size_t from = i > 40 ? i - 40 : 0;
        std::string part;
        for (size_t k = from; k < std::min(s.size(), i + 40); ++k) {
            // Without the cast, a byte from 80h up could be negative as a plain char and print as
            // <FFFFFFE1> instead of <E1>.
            unsigned char c = static_cast<unsigned char>(s[k]);
            char t[8];
            std::snprintf(t, sizeof t, c >= 0x20 && c < 0x7F ? "%c" : "<%02X>", c);
            part += t;
        }
        return part;
    };
    return std::string(what) + " differs at byte " + std::to_string(i) + " (lengths " + std::to_string(a.size()) +
           " and " + std::to_string(b.size()) + ")\n  linux: " + around(a) + "\n  dos:   " + around(b);
}

}  // namespace

const char* form_name(ExeForm form)
{
    return form == ExeForm::packed ? "packed" : "unpacked";
}

const DosExe& zeplod_exe(ExeForm form)
{
    // Both files are read on the first call, whichever form is asked for; the references handed
    // out stay valid until the program ends.
    static const DosExe packed = read_exe_file(ZEPLOD_EXE_PATH);
    static const DosExe unpacked = read_exe_file(ZEPLOD_UNPACKED_EXE_PATH);
    return form == ExeForm::packed ? packed : unpacked;
}

std::string run_difference(const RunResult& l, const RunResult& d)
{
    if (l.exit_code != d.exit_code)
        return "exit code " + std::to_string(l.exit_code) + " on Linux, " + std::to_string(d.exit_code) + " on DOS";
    if (l.stop_message != d.stop_message)
        return "stopped with \"" + l.stop_message + "\" on Linux, \"" + d.stop_message + "\" on DOS";
    if (l.output != d.output)
        return first_byte_difference("standard output", l.output, d.output);
    if (l.error_output != d.error_output)
        return first_byte_difference("standard error", l.error_output, d.error_output);
    // The event number reported below is an index into these filtered lists, not into the full
    // trace.
    const std::vector<TraceEvent> a = without_memory_writes(l.trace), b = without_memory_writes(d.trace);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // Events are equal when their printed lines are. Running to the longer list makes a
        // surplus event on one side show up against "(nothing)".
        std::string la = i < a.size() ? trace_line(a[i]) : "(nothing)";
        std::string lb = i < b.size() ? trace_line(b[i]) : "(nothing)";
        if (la == lb)
            continue;
        std::string text = "event " + std::to_string(i) + " differs\n  linux: " + la + "\n  dos:   " + lb +
                           "\nbefore it:\n";
        // Up to four events of context, taken from the Linux run alone: the loop got this far, so
        // both sides printed the same lines for them.
        for (size_t k = i > 4 ? i - 4 : 0; k < i; ++k)
            text += "  " + trace_line(a[k]) + "\n";
        return text;
    }
    if (l.device_info != d.device_info)
        return "device information left " + std::to_string(l.device_info) + " on Linux, " +
               std::to_string(d.device_info) + " on DOS";
    const auto wa = left_written(l.memory_writes), wb = left_written(d.memory_writes);
    if (wa != wb) {
        // Walking the DOS side finds bytes that Linux left unchanged or with another value. If
        // every DOS entry has its match, the unequal maps can only mean that Linux has extra
        // entries, hence the message after the loop.
        for (const auto& w : wb)
            if (!wa.count(w.first) || wa.at(w.first) != w.second) {
                char t[96];
                std::snprintf(t, sizeof t, "memory at %05Xh left %02X on DOS, not as on Linux", w.first, w.second);
                return t;
            }
        return "memory left written on Linux that the DOS run did not write";
    }
    return "";
}

namespace {

// A walk that has lost the program's own header searches on through the
// program's memory, where DOS finds its buffers as they stand at that
// moment (the report's own text, a header there by chance), which the
// memory left at the end cannot give back: the outputs then part at a row
// whose segment lies in the program's own memory.
bool row_in_own_memory(const std::string& dos_output,
                       const std::string& linux_output,
                       uint32_t own_first,
                       uint32_t own_end)
{
    size_t i = 0;
    while (i < dos_output.size() && i < linux_output.size() && dos_output[i] == linux_output[i])
        ++i;
    // Searching back from i - 1 finds the start of the row holding the difference, even when the
    // differing byte is itself the newline that ends the row.
    const size_t line = dos_output.rfind('\n', i == 0 ? 0 : i - 1);
    const size_t at = line == std::string::npos ? 0 : line + 1;
    if (i >= dos_output.size() || at + 5 > dos_output.size() || dos_output[at] != ' ')
        return false;
    // The row must begin with a space and four upper-case hex digits: " 1A2F" gives segment 1A2Fh,
    // and any other character rejects the row.
    uint32_t segment = 0;
    for (size_t k = at + 1; k < at + 5; ++k) {
        const char ch = dos_output[k];
        const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
        if (digit < 0)
            return false;
        segment = segment * 16 + static_cast<uint32_t>(digit);
    }
    return segment >= own_first && segment < own_end;
}

}  // namespace

Comparison compare_runs(const MachineImage& image, const RunOptions& options, const DosExe& exe, bool own_child)
{
    // Filled by the DOS run through the pointer passed below; the second comparison needs it.
    std::vector<uint8_t> program;
    CheckedRun dos_run = checked_with(
        image,
        [&](const MachineImage& i, const RunOptions& o) {
            return own_child ? run_exe_in_child(i, exe, o, {}, &program) : run_exe(i, exe, o, {}, &program);
        },
        options);
    // The one DOS run serves both comparisons; only the Linux side is run again.
    auto difference = [&](const CheckedRun& linux_run) {
        if (linux_run.problem != dos_run.problem)
            return "the checks found \"" + linux_run.problem + "\" on Linux, \"" + dos_run.problem + "\" on DOS";
        return run_difference(linux_run.result, dos_run.result);
    };
    Comparison c;
    c.difference = difference(checked_run(image, options));
    if (c.difference.empty())
        return c;
    c.agreement = Agreement::different;
    if (program.empty())
        return c;
    MachineImage laid = image;
    // The PSP takes 100h bytes, which is 10h paragraphs: with the PSP at 1000h the program's
    // memory starts at segment 1010h.
    const uint16_t own_first = static_cast<uint16_t>(image.psp + 0x10);
    laid.memory.push_back(MemoryPiece{own_first, 0, program, "the program"});
    const CheckedRun laid_run = checked_run(laid, options);
    // `difference` keeps the text of the plain comparison; this second look can only change the
    // verdict. The size is divided by 16 because the row's segment is compared in paragraphs.
    if (difference(laid_run).empty() ||
        row_in_own_memory(dos_run.result.output,
                          laid_run.result.output,
                          own_first,
                          static_cast<uint32_t>(own_first) + program.size() / 16))
        c.agreement = Agreement::own_bytes;
    return c;
}

std::string emu_difference(const MachineImage& image, const RunOptions& options, const DosExe& exe)
{
    // Agreement::own_bytes still returns the difference here; compare_job is the one that tells it
    // apart, as "=".
    Comparison c = compare_runs(image, options, exe);
    return c.agreement == Agreement::same ? "" : c.difference;
}

std::string compare_job(const MachineImage& image, const RunOptions& options, const DosExe& exe)
{
    if (!exe_refusal(image, exe).empty())
        return "-";
    Comparison c = compare_runs(image, options, exe, false);
    return c.agreement == Agreement::same ? "" : c.agreement == Agreement::own_bytes ? "=" : c.difference;
}

namespace {

// Writes all of `bytes` to the pipe, or as much as the reader takes.
// Each job's answer as a record: its index, its length, its text.
[[noreturn]] void job_child(int fd, size_t from, size_t count, const std::function<std::string(size_t)>& job,
                            unsigned seconds)
{
    for (size_t i = from; i < count; ++i) {
        // Each call replaces the pending alarm, so every job gets the full time rather than a
        // share of it.
        alarm(seconds);
        std::string said;
        try {
            said = job(i);
        } catch (const std::exception& e) {
            // An exception becomes the job's answer, so the child lives on and goes to the next
            // job.
            said = std::string("exception: ") + e.what();
        }
        // A record is 16 bytes of header and then the text, so the answer "=" takes 17 bytes. The
        // length lets the parent recognise a record that was cut off.
        uint64_t head[2] = {i, said.size()};
        write_all(fd, std::string(reinterpret_cast<const char*>(head), sizeof head) + said);
    }
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise be run or flushed a second time.
    _exit(0);
}

}  // namespace

std::vector<std::string> jobs_in_children(size_t count, const std::function<std::string(size_t)>& job,
                                          unsigned seconds)
{
    std::vector<std::string> said(count);
    // Every job below `next` has its answer. Each pass moves it on by at least one, so the loop
    // ends even if every child dies.
    size_t next = 0;
    while (next < count) {
        int status = 0;
        const std::string bytes =
            output_of_child([&](int fd) { job_child(fd, next, count, job, seconds); }, status);
        uint64_t head[2];
        for (size_t at = 0; at + sizeof head <= bytes.size();) {
            std::memcpy(head, bytes.data() + at, sizeof head);
            at += sizeof head;
            if (head[1] > bytes.size() - at)
                break;  // cut short by the child's end
            said[head[0]] = bytes.substr(at, head[1]);
            at += head[1];
            next = head[0] + 1;
        }
        // With five jobs and a child dying in job 2, the records of 0 and 1 leave `next` at 2. Job
        // 2 gets the message and is not tried again; the new child starts at 3.
        if (next < count) {
            // The child died in the middle of job `next`.
            said[next] = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM
                             ? "the job took more than " + std::to_string(seconds) + " seconds"
                             : "the emulator died in this job (status " + std::to_string(status) + ")";
            ++next;
        }
    }
    return said;
}
