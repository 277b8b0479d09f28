// The record of a simulated run: every call with its registers in and out,
// every port access, memory write, device-information change, write to
// standard output and the exit, in order. Hosted code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "host/image/image.h"
#include "platform/machine.h"

enum class TraceKind : uint8_t { call, port_out, port_in, memory_write, device_info, stdout_write, exit };

// Who gave the answer to a call.
enum class Answerer : uint8_t {
    nobody,   // no entry matched: everything came back as it went in
    image,    // an entry of the image's `calls` (TraceEvent::entry is its index)
    machine,  // served by the simulated machine itself (AH=35h, 40h, 4400h, ...)
};

struct MemoryWrite {
    uint16_t segment;
    uint16_t offset;
    uint8_t old_value;
    uint8_t new_value;
};

struct TraceEvent {
    TraceKind kind = TraceKind::call;

    // call: an interrupt (number = vector) or the XMS entry (number = AH)
    CallKind call_kind = CallKind::interrupt;
    uint8_t number = 0;
    FarAddress xms_entry{};
    Regs in{};
    Regs out{};
    Answerer answered_by = Answerer::nobody;
    int entry = -1;             // index into the image's calls
    uint16_t buffer_bytes = 0;  // bytes copied into the caller's buffer
    bool failed = false;        // made to fail by RunOptions::fail_call

    // port_out, port_in
    uint16_t port = 0;
    uint8_t value = 0;

    // memory_write
    MemoryWrite write{};

    // device_info: the DX of INT 21h AX=4401h on handle 1 replaced `old_info`
    uint16_t old_info = 0;
    uint16_t new_info = 0;

    // stdout_write
    uint32_t asked = 0;
    uint32_t written = 0;

    // exit
    uint8_t exit_code = 0;
};

using Trace = std::vector<TraceEvent>;

// One line, no line end: "int 21 in ax=3000 ... -> ax=0005 ... cf=0 zf=0 (calls[2])".
std::string trace_line(const TraceEvent& event);

// The calls of a trace that went to `vector` (or, with CallKind::xms, to the
// XMS function `number`), in order.
std::vector<TraceEvent> trace_calls(const Trace& trace, CallKind kind, uint8_t number);
