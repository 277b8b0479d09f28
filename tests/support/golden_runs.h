// The golden runs: three small machines, each on the console with its
// prompts, into a file, with and without /N. The reports they print are in
// tests/golden/summary_<name>.txt; the unit tests and the emulated runs of
// ZEPLOD.EXE both compare with them.
#pragma once
#include <string>
#include <vector>
#include "host/sim/sim_run.h"

struct GoldenRun {
    std::string name;  // the golden file is tests/golden/summary_<name>.txt
    MachineImage image;
    RunOptions options;
};

std::vector<GoldenRun> golden_runs();
