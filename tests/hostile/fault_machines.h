// The machines and the faults of the fault loops: the same table for the
// Linux build (fault_loop_test.cpp) and for ZEPLOD.EXE on the emulated CPU.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "host/sim/sim_run.h"
#include "support/image_builder.h"

struct FaultMachine {
    const char* id;  // the test's name in CTest
    const char* name;
    ImageBuilder (*build)();
    uint16_t device_info;
    std::vector<std::string> switches;
};

// How each kind of call fails.
struct Fault {
    const char* name;
    CallKind kind;
    uint8_t vector;
    uint16_t error;
};

extern const std::vector<FaultMachine> fault_machines;
extern const std::vector<Fault> faults;

MachineImage image_of(const FaultMachine& m);

// Where the output-full loops cut standard output, from a clean run's
// trace. A cut anywhere inside one write takes the program down the same
// path (the write comes back short, and nothing more is written), so the
// cuts are each write's edges (before its first byte, after its first,
// before its last), its middle and the report's end; with `every_byte`,
// every byte of the report as well.
std::vector<size_t> output_cuts(const RunResult& clean, bool every_byte);
RunOptions options_of(const FaultMachine& m);
