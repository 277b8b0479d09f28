// The state of one simulated run, shared by the machine.h functions
// (machine_sim.cpp), the runner (sim_run.cpp) and the emulated CPU that runs
// ZEPLOD.EXE against the same machine (host/emu). Not for use elsewhere.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "host/sim/sim_run.h"

// The image's call answers by what a call must hold to get them, so that a
// call looks at the entries it may match and not at every entry: entries of
// one kind and number that name the same registers in `in` form a group,
// looked up by the values the call holds in them. Each list of entries keeps
// the place of its first unused one.
struct CallIndex {
    struct Entries {
        std::vector<size_t> at;  // into image.calls, in order
        size_t first_unused = 0;
    };
    struct Group {
        std::vector<RegName> regs;                                          // as the entries name them
        std::map<std::vector<uint16_t>, Entries> by_values;                 // all of regs
        std::map<std::vector<uint16_t>, Entries> by_values_without_buffer;  // without ES and DI
    };
    std::map<std::pair<CallKind, uint8_t>, std::vector<Group>> groups;

    explicit CallIndex(const std::vector<CallAnswer>& calls);
};

// Thrown by machine_exit and AH=4Ch; caught by the runner.
struct SimExit {
    uint8_t code;
};

// Thrown when the machine itself ends the run (no key left to type).
struct SimStop {
    int code;
    std::string message;
};

struct SimMachine {
    SimMachine(const MachineImage& image, const RunOptions& options);

    const MachineImage& image;
    const RunOptions& options;
    std::vector<uint8_t> memory;  // the whole linear address space
    uint16_t device_info;
    bool output_limited;
    uint64_t output_limit;
    uint64_t output_total = 0;
    size_t next_typed_ahead = 0;
    size_t next_typed = 0;
    std::vector<bool> used;  // per entry of image.calls
    CallIndex call_index;
    std::map<uint8_t, uint8_t> cmos;
    uint8_t cmos_index = 0;
    uint64_t reads_since_write = 0;
    uint32_t calls_of_failing_kind = 0;
    RunResult result;
    std::vector<TraceEvent>* pending = nullptr;  // events held back while a call is served

    void record(const TraceEvent& event);
};

// The machine the machine.h functions act on; set by the runner for one run.
void sim_set_current(SimMachine* machine);

// What the machine.h functions do, on a given machine. Each records what
// it did; sim_call and sim_exit may end the run (SimExit, SimStop) and the
// others throw ProgramFault on what a program must never do.
//
// One call: an interrupt (`number` the vector) or the XMS entry (`number`
// AH), answered by the machine itself, by the image's `calls` or by nobody;
// `buffer` (`size` bytes) takes what an answer gives for the caller's buffer.
void sim_call(
    SimMachine& m, CallKind kind, uint8_t number, FarAddress entry, Regs& r, void* buffer, uint16_t size);
// A write to standard output; returns the bytes it took.
uint32_t sim_write_stdout(SimMachine& m, const char* bytes, uint32_t count);
void sim_write_tail(SimMachine& m, uint16_t offset, uint8_t value);
void sim_port_out(SimMachine& m, uint16_t port, uint8_t value);
uint8_t sim_port_in(SimMachine& m, uint16_t port);
[[noreturn]] void sim_exit(SimMachine& m, uint8_t code);

// The switches of RunOptions laid into the PSP as DOS stores a command tail.
void sim_lay_tail(SimMachine& m);
// The end of a run: what SimExit or SimStop said, the device information.
RunResult sim_result(SimMachine& m);
