// The state of one simulated run, shared by the machine.h functions
// (machine_sim.cpp) and the runner (sim_run.cpp). Not for use elsewhere.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "platform/sim/sim_run.h"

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
    std::vector<uint8_t> memory;       // the whole linear address space
    uint16_t device_info;
    bool output_limited;
    uint64_t output_limit;
    uint64_t output_total = 0;
    size_t next_typed_ahead = 0;
    size_t next_typed = 0;
    std::vector<bool> used;            // per entry of image.calls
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
