// Text form of the run record, one line per event, for --trace and for test
// failure messages.
#include "host/sim/trace.h"

#include <cstdio>

namespace {

// Turns recorded events into text and picks calls out of a trace. trace_line formats short events
// in a local buffer, but hands a call to call_line, which joins the registers and flags before and
// after the call around an arrow and then adds who answered. trace_calls makes no text: it filters
// a trace down to the calls of one kind and number. Nothing here keeps state or changes the events
// it is given.
std::string regs_text(const Regs& r)
{
    char text[96];
    std::snprintf(text,
                  sizeof text,
                  "ax=%04X bx=%04X cx=%04X dx=%04X si=%04X di=%04X bp=%04X ds=%04X es=%04X",
                  r.ax,
                  r.bx,
                  r.cx,
                  r.dx,
                  r.si,
                  r.di,
                  r.bp,
                  r.ds,
                  r.es);
    return text;
}

// Shows just carry and zero; other bits of `flags` are left out of the line. Carry set with zero
// clear gives "cf=1 zf=0".
std::string flags_text(uint16_t flags)
{
    return std::string("cf=") + ((flags & carry_flag) ? "1" : "0") +
           " zf=" + ((flags & zero_flag) ? "1" : "0");
}

std::string call_line(const TraceEvent& e)
{
    char head[48];
    if (e.call_kind == CallKind::xms)
        std::snprintf(
            head, sizeof head, "xms %02X at %04X:%04X", e.number, e.xms_entry.segment, e.xms_entry.offset);
    else
        std::snprintf(head, sizeof head, "int %02X", e.number);
    // Grows as a std::string because the two register lists, 71 characters each, would not fit
    // `head`.
    std::string line = std::string(head) + " in " + regs_text(e.in) + " " + flags_text(e.in.flags) + " -> " +
                       regs_text(e.out) + " " + flags_text(e.out.flags);
    switch (e.answered_by) {
    case Answerer::nobody:
        line += " (no answer)";
        break;
    case Answerer::machine:
        line += " (machine)";
        break;
    case Answerer::image:
        line += " (calls[" + std::to_string(e.entry) + "])";
        break;
    }
    if (e.failed)
        line += " failed on purpose";
    // A count of 0 adds nothing, so a line without this part means no bytes were copied.
    if (e.buffer_bytes)
        line += " buffer " + std::to_string(e.buffer_bytes) + " bytes";
    return line;
}

}  // namespace

std::string trace_line(const TraceEvent& e)
{
    // Holds the longest line formatted here: two ten-digit counts in a stdout line make 42
    // characters.
    char text[80];
    switch (e.kind) {
    case TraceKind::call:
        return call_line(e);
    case TraceKind::port_out:
        std::snprintf(text, sizeof text, "port %02X <- %02X", e.port, e.value);
        break;
    case TraceKind::port_in:
        std::snprintf(text, sizeof text, "port %02X -> %02X", e.port, e.value);
        break;
    case TraceKind::memory_write:
        std::snprintf(text,
                      sizeof text,
                      "memory %04X:%04X %02X -> %02X",
                      e.write.segment,
                      e.write.offset,
                      e.write.old_value,
                      e.write.new_value);
        break;
    case TraceKind::device_info:
        std::snprintf(text, sizeof text, "device info %04X -> %04X", e.old_info, e.new_info);
        break;
    case TraceKind::stdout_write:
        std::snprintf(text, sizeof text, "stdout asked %u written %u", e.asked, e.written);
        break;
    case TraceKind::exit:
        std::snprintf(text, sizeof text, "exit %02X", e.exit_code);
        break;
    }
    return text;
}

std::vector<TraceEvent> trace_calls(const Trace& trace, CallKind kind, uint8_t number)
{
    std::vector<TraceEvent> calls;
    // The kind must match as well as the number, since interrupt 10h and XMS function 10h both
    // carry 10h in `number`. The matches are copies, so they stay valid after `trace` is gone.
    for (const TraceEvent& e : trace)
        if (e.kind == TraceKind::call && e.call_kind == kind && e.number == number)
            calls.push_back(e);
    return calls;
}
