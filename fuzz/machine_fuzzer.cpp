// libFuzzer target: the fuzzer's bytes choose a machine (through the hostile
// machine generator: a layout, then mutations of memory and call answers),
// and the whole report runs on it. Any broken promise aborts with the recipe.
#include <cstdio>
#include <cstdlib>
#include "hostile/hostile_machine.h"
#include "hostile/hostile_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteChoices choices(data, size);
    HostileMachine machine = hostile_machine(choices);
    CheckedRun run = checked_run(machine.image);
    if (!run.problem.empty()) {
        std::fprintf(stderr, "machine fuzzer: %s\nmachine: %s\nlast events:\n%s", run.problem.c_str(),
                     machine.recipe.c_str(), trace_tail(run.result, 12).c_str());
        std::abort();
    }
    return 0;
}
