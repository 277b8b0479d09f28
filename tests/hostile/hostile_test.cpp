// Thousands of hostile machines, each built from a seed: every run must end,
// keep the report's frame and leave the machine as it found it.
// ZEPLOD_HOSTILE_SEEDS and ZEPLOD_HOSTILE_FIRST_SEED widen the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "hostile/hostile_machine.h"
#include "hostile/hostile_run.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

uint32_t env_number(const char* name, uint32_t otherwise)
{
    const char* v = std::getenv(name);
    return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 0)) : otherwise;
}

// A sanitizer ends the process on its finding; this names the seed first.
uint32_t seed_running;
void name_the_seed()
{
    std::fprintf(stderr, "hostile machine: the run on seed %u died\n", seed_running);
}

struct Tally {
    uint32_t runs = 0, complete = 0, write_failed = 0, help = 0;
};

// Runs the machine of one seed; a failure names the seed, the recipe and the trace's end.
void run_seed(uint32_t seed, Tally& tally)
{
    seed_running = seed;
    SeededChoices choices(seed);
    HostileMachine h = hostile_machine(choices);
    CheckedRun r = checked_run(h.image);
    ++tally.runs;
    if (r.result.exit_code == 3)
        ++tally.write_failed;
    else if (r.result.output.find("ZEPLOD by Zorquil") != std::string::npos)
        ++tally.help;
    else
        ++tally.complete;
    if (!r.problem.empty())
        ADD_FAILURE() << "seed " << seed << ": " << r.problem << "\nmachine: " << h.recipe << "\nlast events:\n"
                      << trace_tail(r.result, 12);
}

// The seeds are cut into shards that CTest runs side by side.
constexpr uint32_t shards = 4;

class HostileMachines : public testing::TestWithParam<uint32_t> {};

TEST_P(HostileMachines, EveryRunEndsKeepsItsFrameAndLeavesNothingChanged)
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(name_the_seed);
#endif
    const uint32_t first = env_number("ZEPLOD_HOSTILE_FIRST_SEED", 1);
    const uint32_t count = env_number("ZEPLOD_HOSTILE_SEEDS", 3000);
    const uint32_t per_shard = (count + shards - 1) / shards;
    const uint32_t from = first + GetParam() * per_shard;
    const uint32_t to = std::min(first + count, from + per_shard);
    Tally tally;
    for (uint32_t seed = from; seed < to; ++seed)
        run_seed(seed, tally);
    std::printf("hostile machines %u..%u: %u runs, %u complete reports, %u ended by a failed write, %u help screens\n",
                from, to - 1, tally.runs, tally.complete, tally.write_failed, tally.help);
    // The generator must not break every machine beyond a report.
    EXPECT_GT(tally.complete, tally.runs / 2);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostileMachines, testing::Range(0u, shards));

// Seeds whose machines once found a fault, with the fault they found.
struct Case {
    const char* name;
    uint32_t seed;
};

const Case regressions[] = {
    {"a plain machine as the generator builds it", 1},
};

TEST(HostileSeeds, ThatOnceFoundAFault)
{
    Tally tally;
    for (const Case& c : regressions) {
        SCOPED_TRACE(c.name);
        run_seed(c.seed, tally);
    }
}

} // namespace
