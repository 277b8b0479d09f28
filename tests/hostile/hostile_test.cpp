// Thousands of hostile machines, each built from a seed: every run must end,
// keep the report's frame and leave the machine as it found it.
// ZEPLOD_HOSTILE_SEEDS and ZEPLOD_HOSTILE_FIRST_SEED widen the search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "hostile/hostile_machine.h"
#include "hostile/hostile_run.h"
#include "support/image_builder.h"
#include "support/machines.h"
#include "support/image_writer.h"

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

// A failed machine saved as an image, to be kept in regressions/ whatever
// becomes of the generator: ZEPLOD_HOSTILE_SAVE names the folder.
void save_failed(const MachineImage& image, const std::string& name)
{
    const char* folder = std::getenv("ZEPLOD_HOSTILE_SAVE");
    if (folder && *folder)
        save_image(image, std::string(folder) + "/" + name + ".json", name + ".mem.gz", true);
}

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
        save_failed(h.image, "seed-" + std::to_string(seed));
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

// Seeds whose machines once failed a check, with what they showed.
struct Case {
    const char* name;
    uint32_t seed;
};

const Case regressions[] = {
    // The checks took a line feed that the report shows as the machine
    // holds it for a broken line: in a command tail under /C, in a
    // program path from an environment.
    {"a line feed in a command tail shown with /C", 104523},
    {"a line feed in another command tail shown with /C", 108715},
    {"a line feed in a program path", 154507},
};

TEST(HostileSeeds, ThatOnceFailed)
{
    Tally tally;
    for (const Case& c : regressions) {
        SCOPED_TRACE(c.name);
        run_seed(c.seed, tally);
    }
}

// The same machines as saved when they failed (a seed makes another machine
// once the generator changes): every image in regressions/.
TEST(HostileSeeds, SavedMachinesStillPass)
{
    std::vector<std::string> saved;
    for (const auto& f : std::filesystem::directory_iterator(std::string(ZEPLOD_TEST_DATA) + "/hostile/regressions"))
        if (f.path().extension() == ".json")
            saved.push_back(f.path().string());
    std::sort(saved.begin(), saved.end());
    EXPECT_GE(saved.size(), 3u);
    for (const std::string& name : saved) {
        SCOPED_TRACE(name);
        MachineImage image = load_image_file(name);
        CheckedRun r = checked_run(image);
        EXPECT_EQ(r.problem, "") << trace_tail(r.result, 12);
    }
}

} // namespace

namespace {

// The heaviest honest runs stay inside the bounds, so that a run caught by
// them really would not have ended.
TEST(HostileBounds, TheHeaviestHonestRunsStayWithinThem)
{
    const ImageBuilder heavy_probe = heaviest_probe_machine();
    const ImageBuilder many_rows = most_rows_machine();

    struct Case {
        const char* name;
        ImageBuilder machine;
        uint64_t reads_at_least;
        size_t lines_at_least;
    };
    const Case cases[] = {
        {"a probe through a 64 KB environment", heavy_probe, 400000, 30},
        {"a row for every other paragraph of 32K", many_rows, 0, 0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedRun r = checked_run(c.machine.build());
        EXPECT_EQ(r.problem, "") << trace_tail(r.result, 8);
        EXPECT_GE(r.result.memory_reads, c.reads_at_least);
        size_t lines = static_cast<size_t>(std::count(r.result.output.begin(), r.result.output.end(), '\n'));
        EXPECT_GE(lines, c.lines_at_least);
    }
}

} // namespace
