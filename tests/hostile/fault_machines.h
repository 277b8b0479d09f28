// The machines and the faults of the fault loops: the same table for the
// Linux build (fault_loop_test.cpp) and for ZEPLOD.EXE on the emulated CPU.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/sim/sim_run.h"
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
RunOptions options_of(const FaultMachine& m);
