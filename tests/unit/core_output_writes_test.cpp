// The report's calls to DOS for its output: a write only when the buffer is
// full, every byte written before each wait for a key and before the exit,
// and a failed write ending the run at once. On DOS each write is one INT 21h AH=40h on
// handle 1 (dos); the simulated machine records each as a
// stdout_write event of the trace, and keys as INT 21h AH=06h/07h calls.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "host/sim/sim_run.h"
#include "support/image_builder.h"

namespace {

// XMS and EMS, so that the console run breaks its pages before the EMS
// section and the summary, and ends with the closing prompt.
ImageBuilder drivers_machine()
{
    EmsSetup ems;
    ems.handles = {{0x0000, 0x0018, ""}, {0x0001, 0x0040, "VDISK"}};
    return ImageBuilder().with_bios_ext_memory(0).with_xms().with_ems(ems);
}

struct Observed {
    RunResult result;
    std::vector<std::string> writes;     // the bytes of each write, in order
    std::vector<size_t> written_at_key;  // bytes written when each AH=07h was made
};

Observed observe(ImageBuilder b, bool console, std::vector<std::string> switches)
{
    Observed o;
    RunOptions options;
    options.console = console;
    options.switches = std::move(switches);
    size_t written = 0;
    options.on_stdout = [&](const char* bytes, size_t n) {
        o.writes.emplace_back(bytes, n);
        written += n;
        return n;
    };
    options.on_trace = [&](const TraceEvent& e) {
        if (e.kind == TraceKind::call && e.call_kind == CallKind::interrupt && e.number == 0x21 &&
            e.in.ah == 0x07)
            o.written_at_key.push_back(written);
    };
    if (!console)
        b.with_device_info(0x0042);  // a file on drive C
    b.with_keys({0x0D, 0x0D, 0x0D, 0x0D, 0x0D, 0x0D});
    o.result = run_image(b.build(), options);
    return o;
}

size_t count_of(const std::string& text, char c)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

TEST(OutputWrites, WritesOnlyAFullBufferAndAllBeforeEachKeyAndTheExit)
{
    struct Case {
        const char* name;
        bool console;
        std::vector<std::string> switches;
        size_t prompts;    // waits for a key the run makes
        const char* ends;  // the last bytes of the run
    };
    const Case cases[] = {
        // Page breaks before the EMS section and the summary, then the closing prompt.
        {"console with keys", true, {}, 3, "\r                                                \r\r"},
        {"console /N", true, {"/N"}, 0, "\r"},
        // Padded pages and form feeds, no prompts.
        {"redirected", false, {}, 0, "\r\f"},
        {"redirected /N", false, {"/N"}, 0, "\r\f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Observed o = observe(drivers_machine(), c.console, c.switches);
        const std::string& out = o.result.output;
        ASSERT_EQ(o.result.exit_code, 0);
        EXPECT_EQ(o.result.stop_message, "");

        // Lines: the line ends written, and the last line, left open.
        const size_t lines = count_of(out, '\n') + 1;
        size_t writes = 0;
        for (const TraceEvent& e : o.result.trace)
            writes += e.kind == TraceKind::stdout_write;
        EXPECT_EQ(writes, o.writes.size());
        // The report prints no line through INT 21h itself: every write goes
        // through the platform's one write call.
        for (const TraceEvent& e : trace_calls(o.result.trace, CallKind::interrupt, 0x21))
            EXPECT_NE(e.in.ah, 0x40);

        // Each write is a full buffer, or what was buffered when the run
        // waited for a key or ended: a write is never made at a line's end
        // just because the line ended.
        const size_t buffer_bytes = o.writes.empty() ? 0 : o.writes.front().size();
        size_t offered = 0;
        for (size_t i = 0; i < o.writes.size(); ++i) {
            const std::string& w = o.writes[i];
            offered += w.size();
            EXPECT_FALSE(w.empty());
            EXPECT_LE(w.size(), buffer_bytes);
            const bool before_key = std::find(o.written_at_key.begin(), o.written_at_key.end(), offered) !=
                                    o.written_at_key.end();
            EXPECT_TRUE(w.size() == buffer_bytes || before_key || i + 1 == o.writes.size())
                << "write " << i << " of " << w.size() << " bytes: " << w;
        }
        EXPECT_GE(buffer_bytes, 128u);
        // So at most one write per full buffer, and one more at each prompt.
        EXPECT_LE(writes, out.size() / buffer_bytes + 1 + c.prompts);
        EXPECT_LT(writes, lines / 3);
        EXPECT_GT(lines, 40u);  // a whole report, not a stub of one

        // At each wait for a key the prompt is out, up to its last byte.
        ASSERT_EQ(o.written_at_key.size(), c.prompts);
        for (size_t at : o.written_at_key) {
            const std::string before = out.substr(0, at);
            const std::string open_line = before.substr(before.rfind('\n') + 1);
            EXPECT_TRUE(open_line.find(" - More - ") != std::string::npos ||
                        open_line.find(" - Press any key to return to Operating System -") !=
                            std::string::npos)
                << open_line;
            EXPECT_EQ(out.substr(at, 1), "\r");  // what follows the key: the prompt's erasing
        }
        // Nothing is left in the buffer at the exit.
        ASSERT_GE(out.size(), std::string(c.ends).size());
        EXPECT_EQ(out.substr(out.size() - std::string(c.ends).size()), c.ends);
    }
}

// The write that fails, whether refused or cut short by a full disk, is the
// last: no byte is offered to DOS after it, and the run goes straight to its
// exit, giving the console its mode back on the way.
TEST(OutputWrites, FailedWriteIsTheLastOne)
{
    const std::string full = observe(drivers_machine(), false, {"/N"}).result.output;
    for (uint64_t limit :
         {uint64_t{0}, uint64_t{1}, uint64_t{72}, uint64_t{full.size() / 2}, uint64_t{full.size() - 1}}) {
        SCOPED_TRACE(limit);
        ImageBuilder b = drivers_machine();
        b.with_fail_after(limit);
        const Observed o = observe(b, false, {"/N"});
        EXPECT_EQ(o.result.exit_code, 3);
        const Trace& trace = o.result.trace;
        size_t failed = trace.size();
        for (size_t i = 0; i < trace.size(); ++i) {
            if (trace[i].kind == TraceKind::stdout_write && trace[i].written < trace[i].asked) {
                failed = i;
                break;
            }
        }
        ASSERT_LT(failed, trace.size()) << "no write came back short";
        for (size_t i = failed + 1; i < trace.size(); ++i) {
            const TraceEvent& e = trace[i];
            EXPECT_NE(e.kind, TraceKind::stdout_write) << trace_line(e);
            const bool restores_mode = e.kind == TraceKind::device_info ||
                                       (e.kind == TraceKind::call && e.number == 0x21 && e.in.ax == 0x4401);
            EXPECT_TRUE(restores_mode || e.kind == TraceKind::exit) << trace_line(e);
        }
        EXPECT_EQ(trace.back().kind, TraceKind::exit);
        EXPECT_EQ(o.result.output, full.substr(0, limit));
    }
}

}  // namespace
