// The bounded run and the checks on its output and its trace.
#include "hostile/hostile_run.h"
#include "host/text/safe_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// This text and the help text are matched from the first byte of the output. They differ in that
// byte, a space here and a carriage return there, so even a one-byte output can be told apart.
const char page_header_line[] = "  MCB     Owner    Size    Parent  (ZepLod v 2.71, Spring 94) - Page 1\r\n";
const char help_start[] = "\r\nZEPLOD by Zorquil, Version ";
const char end_of_conventional[] = "   =======Last Conventional (CNV) Memory Segment=======\r\n";
const char cannot_release_hma[] = " Cannot Release HMA ";

// A run that went past its bounds: thrown from the run's callbacks.
struct Runaway {
    std::string what;
};

// The image's keys for the prompts: typed_ahead drained once, typed in a cycle.
class CyclingTerminal : public Terminal {
public:
    // The key lists are copied, so the cycle can be extended below without touching the image.
    // `keys` bounds only wait_key; the typed-ahead keys are bounded by their own number.
    CyclingTerminal(const MachineImage& image, uint32_t keys)
        : ahead_(image.typed_ahead), typed_(image.typed), keys_left_(keys)
    {
        bool any = false;
        for (uint8_t k : typed_)
            any = any || k != 0;
        // An empty or all-zero list gets an Enter at its end: {0, 0} becomes {0, 0, 0Dh}. This
        // puts a non-zero key in each cycle and keeps the modulo in wait_key from dividing by
        // zero.
        if (!any)
            typed_.push_back(0x0D);
    }
    bool poll_key(uint8_t& key) override
    {
        if (next_ahead_ >= ahead_.size())
            return false;
        key = ahead_[next_ahead_++];
        return true;
    }
    bool wait_key(uint8_t& key) override
    {
        // Out of keys: the caller gets false and `key` is left as it was. Without this limit the
        // cycle would feed a prompt for ever.
        if (keys_left_ == 0)
            return false;
        --keys_left_;
        key = typed_[next_typed_++ % typed_.size()];
        return true;
    }

private:
    std::vector<uint8_t> ahead_;
    std::vector<uint8_t> typed_;
    size_t next_ahead_ = 0;
    size_t next_typed_ = 0;
    uint32_t keys_left_;
};

// Unlike agrees_with, this needs the whole prefix: an `s` shorter than it compares unequal and
// gives false.
bool starts_with(const std::string& s, const char* prefix)
{
    return s.compare(0, std::string(prefix).size(), prefix) == 0;
}

// `s` is a start of `text` or begins with all of it.
bool agrees_with(const std::string& s, const std::string& text)
{
    // Only the length both have is compared, so output cut off by a failed write still agrees. An
    // empty `s` agrees with any text, which callers must allow for.
    size_t n = std::min(s.size(), text.size());
    return s.compare(0, n, text, 0, n) == 0;
}

// A line feed at `at` of the output that the report copied from the
// machine, as it shows a program path from an environment or a command
// tail under /C: the run read a line feed at some address A, and the output
// goes on as memory does there on one side at least (the byte after it is
// the one after A, or the byte before it the one before A), or A holds a
// text of that line feed alone (00h on both sides). A line feed of the
// report's own has no such read behind it, wherever else memory holds one.
bool machine_text(const std::string& out, size_t at, const std::vector<uint8_t>& memory,
                  const std::vector<uint32_t>& line_feeds_read)
{
    for (uint32_t a : line_feeds_read) {
        // A neighbour beyond either end of memory counts as 00h, the same value that ends a text.
        // With 'A', 0Ah, 'B' in memory, the output "A", line feed, "X" is accepted for its left
        // side alone.
        uint8_t after = a + 1 < memory.size() ? memory[a + 1] : 0;
        uint8_t before = a > 0 ? memory[a - 1] : 0;
        if (at + 1 < out.size() && static_cast<uint8_t>(out[at + 1]) == after)
            return true;
        if (at > 0 && static_cast<uint8_t>(out[at - 1]) == before)
            return true;
        if (before == 0 && after == 0)
            return true;
    }
    return false;
}

// `number` depends on the kind: for an interrupt it is the interrupt number, with the function
// still to be checked in AX; for XMS it is the function number itself.
bool is_call(const TraceEvent& e, CallKind kind, uint8_t number)
{
    return e.kind == TraceKind::call && e.call_kind == kind && e.number == number;
}

// Compares the first read (AX=4400h) of handle 1, standard output, with the last set (AX=4401h).
// Sets in between may hold any value, as only the last one decides what is left behind. An empty
// string means no problem, as in the other checks here.
std::string device_info_problem(const RunResult& run, uint16_t at_start)
{
    const Trace& t = run.trace;
    int query = -1, last_set = -1;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!is_call(t[i], CallKind::interrupt, 0x21) || t[i].in.bx != 1)
            continue;
        if (t[i].in.ax == 0x4400 && query < 0)
            query = static_cast<int>(i);
        if (t[i].in.ax == 0x4401)
            last_set = static_cast<int>(i);
    }
    if (last_set < 0)
        return run.device_info == at_start ? "" : "device information changed without a set call";
    if (query < 0 || query > last_set)
        return "device information set without being read first";
    const Regs& q = t[query].out;
    // The expected value is DL after a successful read but AL after a failed one, when carry is
    // set.
    uint8_t read = carry(q) ? q.al : q.dl;
    if (t[last_set].in.dl != read)
        return "the last device-information call sets " + hex4(t[last_set].in.dl) + ", not the " +
               hex4(read) + " read at the start";
    // The end state is compared only if both the read and the last set succeeded; otherwise the
    // trace gives no ground to expect the starting value.
    if (!t[last_set].failed && !carry(q) && run.device_info != at_start)
        return "device information " + hex4(run.device_info) + " at the end, " + hex4(at_start) +
               " at the start";
    return "";
}

// The first AX=5802h answer in AL is the state to return to. With state 0, a successful AX=5803h
// with BX=1 needs a later one with BX=0; sets to the state itself and failed sets need nothing.
std::string umb_link_problem(const RunResult& run)
{
    const Trace& t = run.trace;
    int state = -1;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!is_call(t[i], CallKind::interrupt, 0x21))
            continue;
        if (t[i].in.ax == 0x5802 && state < 0)
            state = t[i].out.al;
        if (t[i].in.ax != 0x5803 || carry(t[i].out))
            continue;
        if (state < 0)
            return "the UMB link was set before its state was read";
        if (t[i].in.bx == state)
            continue;
        // The search starts after the set in question, so an earlier call with the starting state
        // does not count as putting it back.
        bool restored = false;
        for (size_t j = i + 1; j < t.size() && !restored; ++j)
            restored = is_call(t[j], CallKind::interrupt, 0x21) && t[j].in.ax == 0x5803 && t[j].in.bx == state;
        if (!restored)
            return "the UMB link was set to " + hex4(t[i].in.bx) + " and never back to " + hex4(state);
    }
    return "";
}

// Pairs each successful request with a later release: a block allocated by function 09h with a 0Ah
// call for the same handle in DX, and the HMA granted by 01h with a 02h call.
std::string xms_problem(const RunResult& run)
{
    const Trace& t = run.trace;
    for (size_t i = 0; i < t.size(); ++i) {
        if (is_call(t[i], CallKind::xms, 0x09) && t[i].out.ax != 0) {
            bool freed = false;
            for (size_t j = i + 1; j < t.size() && !freed; ++j)
                freed = is_call(t[j], CallKind::xms, 0x0A) && t[j].in.dx == t[i].out.dx;
            if (!freed)
                return "XMS block " + hex4(t[i].out.dx) + " allocated and never freed";
        }
        if (is_call(t[i], CallKind::xms, 0x01) && t[i].out.ax == 1) {
            size_t j = i + 1;
            while (j < t.size() && !is_call(t[j], CallKind::xms, 0x02))
                ++j;
            if (j == t.size())
                return "the HMA was granted and never released";
            // A refused release is acceptable if the report says so. The message is demanded only
            // at exit code 0, because after a failed write the output may end before it.
            if (t[j].out.ax == 0 && run.exit_code == 0 && run.output.find(cannot_release_hma) == std::string::npos)
                return "the HMA release failed and the report does not say so";
        }
    }
    return "";
}

} // namespace

CheckedRun checked_run(const MachineImage& image, RunOptions options, const RunBounds& bounds)
{
    // The empty function makes checked_program choose run_image instead of run_program.
    return checked_program(image, {}, std::move(options), bounds);
}

CheckedRun checked_program(const MachineImage& image, const std::function<void()>& program, RunOptions options,
                           const RunBounds& bounds)
{
    return checked_with(
        image,
        [&](const MachineImage& i, const RunOptions& o) { return program ? run_program(i, program, o) : run_image(i, o); },
        std::move(options), bounds);
}

CheckedRun checked_with(const MachineImage& image, const Runner& runner, RunOptions options, const RunBounds& bounds)
{
    CyclingTerminal terminal(image, bounds.keys);
    if (!options.terminal)
        options.terminal = &terminal;
    options.stray_writes_kept = true;
    options.line_feeds_kept = true;  // for frame_problem
    options.read_limit = bounds.reads_between_writes;
    uint32_t calls = 0, lines = 0, line_bytes = 0;
    // The caller's callback is copied out before being replaced; the new one calls the copy, since
    // calling options.on_trace from inside would call itself. The counters are captured by
    // reference, so the callbacks are valid only during this call.
    auto on_trace = options.on_trace;
    options.on_trace = [&](const TraceEvent& e) {
        // Each write restarts the count, so a long run passes as long as it keeps producing
        // output. With a bound of 100, the 101st call in a row without a write throws.
        if (e.kind == TraceKind::stdout_write)
            calls = 0;
        else if (e.kind == TraceKind::call && ++calls > bounds.calls_between_writes)
            throw Runaway{"more than " + std::to_string(bounds.calls_between_writes) + " calls without output"};
        if (on_trace)
            on_trace(e);
    };
    auto on_stdout = options.on_stdout;
    // The bounds are checked before the caller's callback sees the bytes. Line length carries over
    // from one write to the next and includes the carriage return but not the line feed.
    options.on_stdout = [&](const char* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (bytes[i] == '\n') {
                line_bytes = 0;
                if (++lines > bounds.lines)
                    throw Runaway{"more than " + std::to_string(bounds.lines) + " lines"};
            } else if (++line_bytes > bounds.bytes_per_line) {
                throw Runaway{"a line of more than " + std::to_string(bounds.bytes_per_line) + " bytes"};
            }
        }
        return on_stdout ? on_stdout(bytes, n) : n;
    };

    CheckedRun checked;
    try {
        // If this throws, the assignment never happens: `result` keeps its default value and only
        // `problem` tells what went wrong.
        checked.result = runner(image, options);
    } catch (const Runaway& r) {
        checked.problem = "does not end: " + r.what;
        return checked;
    } catch (const ProgramFault& f) {
        checked.problem = std::string("program fault: ") + f.what();
        return checked;
    } catch (const std::exception& e) {
        checked.problem = std::string("exception: ") + e.what();
        return checked;
    }
    // This total complements read_limit, which concerns the reads between writes: a run that
    // writes regularly can still read too much overall.
    if (checked.result.memory_reads > bounds.reads_per_run) {
        checked.problem = "more than " + std::to_string(bounds.reads_per_run) + " memory reads in all (" +
                          std::to_string(checked.result.memory_reads) + ")";
        return checked;
    }
    uint16_t at_start = options.console ? console_device_info : image.device_info;
    // The frame comes first, and leftovers are looked at only when it is in order, so `problem`
    // holds the first finding alone.
    checked.problem = frame_problem(checked.result, &image);
    if (checked.problem.empty())
        checked.problem = leftover_problem(checked.result, at_start, image.psp);
    return checked;
}

std::string frame_problem(const RunResult& run, const MachineImage* machine)
{
    const std::string& out = run.output;
    std::vector<uint8_t> memory;
    if (!run.stop_message.empty())
        return "stopped: " + run.stop_message;
    if (run.exit_code != 0 && run.exit_code != 3)
        return "exit code " + std::to_string(run.exit_code);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\n' || (i > 0 && out[i - 1] == '\r'))
            continue;
        // Memory is flattened only at the first bare line feed, as most reports need none of it.
        // The run's writes are then laid over it in order, so the last write to an address wins;
        // 1234:0080 is index 123C0h.
        if (machine && memory.empty()) {
            memory = flatten_memory(*machine);
            for (const MemoryWrite& w : run.memory_writes)
                memory[w.segment * 16u + w.offset] = w.new_value;
        }
        if (!machine || !machine_text(out, i, memory, run.line_feeds_read))
            return "a line feed without a carriage return at byte " + std::to_string(i);
    }

    // The writes: all whole, or all whole but the last, which came back short.
    const TraceEvent* short_write = nullptr;
    for (const TraceEvent& e : run.trace) {
        if (e.kind != TraceKind::stdout_write)
            continue;
        // Any write after a short one is a problem, even if it is whole itself.
        if (short_write)
            return "a write after the write that failed";
        if (e.written < e.asked)
            short_write = &e;
    }
    if (run.exit_code == 3 && !short_write)
        return "exit code 3 with no failed write";
    if (run.exit_code == 0 && short_write)
        return "exit code 0 after a failed write";

    // Empty output agrees with both openings, so it is kept from counting as help, which would
    // excuse it from the end-of-conventional line. It then passes here only with exit code 3.
    bool help = agrees_with(out, help_start) && !out.empty();
    if (!help && !agrees_with(out, page_header_line))
        return "the output does not start with the page header";
    if (run.exit_code == 0 && !help && out.find(end_of_conventional) == std::string::npos)
        return "no end-of-conventional line";
    if (run.exit_code == 0 && !help && !starts_with(out, page_header_line))
        return "the page header is cut short";
    return "";
}

std::string leftover_problem(const RunResult& run, uint16_t device_info_at_start, uint16_t own_psp)
{
    // Only offsets 80h to FFh of the program's own PSP, the command tail and default DTA, may be
    // written. The segment must match literally: with the PSP at 1000h, 1008:0000 is reported
    // although it is the same byte as 1000:0080.
    for (const MemoryWrite& w : run.memory_writes)
        if (w.segment != own_psp || w.offset < 0x80 || w.offset > 0xFF)
            return "memory written at " + hex4(w.segment) + ":" + hex4(w.offset);
    std::string problem = device_info_problem(run, device_info_at_start);
    if (problem.empty())
        problem = umb_link_problem(run);
    if (problem.empty())
        problem = xms_problem(run);
    return problem;
}

std::string trace_tail(const RunResult& run, size_t events)
{
    std::string text;
    // The size is compared first because the unsigned subtraction would wrap for a short trace.
    // With 12 events and 5 asked for, the text starts at index 7; with 3 events it holds all of
    // them.
    size_t from = run.trace.size() > events ? run.trace.size() - events : 0;
    for (size_t i = from; i < run.trace.size(); ++i)
        text += trace_line(run.trace[i]) + "\n";
    return text;
}
