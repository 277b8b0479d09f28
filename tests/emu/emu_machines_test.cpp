// ZEPLOD.EXE, packed and unpacked, on the emulated CPU against the Linux
// build: the committed captures, the golden machines, the hostile machines,
// the fault loops and the fuzz corpus. Every run must agree byte for byte
// and call for call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include "emu/emu_compare.h"
#include "hostile/fault_machines.h"
#include "hostile/hostile_machine.h"
#include "support/golden_runs.h"
#include "support/machines.h"
#include "support/report_compare.h"

namespace {

const ExeForm forms[] = {ExeForm::packed, ExeForm::unpacked};

TEST(EmuCaptures, BothFormsPrintWhatTheCaptureRunPrinted)
{
    const std::vector<std::string> names = committed_captures();
    ASSERT_GE(names.size(), 4u);
    for (ExeForm form : forms) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(form_name(form)) + " " + name);
            MachineImage image = load_image_file(std::string(ZEPLOD_TEST_DATA) + "/captures/" + name + ".json");
            RunResult dos = run_exe_in_child(image, zeplod_exe(form));
            EXPECT_TRUE(same_report(read_test_file("captures/" + name + ".report"), dos.output));
            EXPECT_EQ(run_difference(run_image(image), dos), "");
        }
    }
}

}  // namespace

namespace {

// The heaviest honest runs stay inside the emulator's limits and agree.
TEST(EmuHeaviest, BothFormsAgreeWithinTheLimits)
{
    for (ExeForm form : forms) {
        SCOPED_TRACE(form_name(form));
        EXPECT_EQ(emu_difference(heaviest_probe_machine().build(), {}, zeplod_exe(form)), "");
        EXPECT_EQ(emu_difference(most_rows_machine().build(), {}, zeplod_exe(form)), "");
    }
}

TEST(EmuGoldens, BothFormsPrintTheGoldenReports)
{
    for (ExeForm form : forms) {
        for (const GoldenRun& g : golden_runs()) {
            SCOPED_TRACE(std::string(form_name(form)) + " " + g.name);
            RunResult dos = run_exe_in_child(g.image, zeplod_exe(form), g.options);
            EXPECT_SAME_REPORT(read_test_file("golden/summary_" + g.name + ".txt"), dos.output);
            EXPECT_EQ(run_difference(run_image(g.image, g.options), dos), "");
        }
    }
}

}  // namespace

namespace {

uint32_t env_number(const char* name, uint32_t otherwise)
{
    const char* v = std::getenv(name);
    return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 0)) : otherwise;
}

// The seeds of the hostile tests, cut into shards that CTest runs side by
// side, each on both forms. ZEPLOD_EMU_SEEDS and ZEPLOD_HOSTILE_FIRST_SEED
// change the range. The packed form runs every fourth seed of it
// (ZEPLOD_EMU_PACKED_STEP=1: every seed): once unpacked it is the same
// image, which the unpacked form runs on every seed, and what the unpacker
// meets (where DOS loaded the program, how much memory it gave) varies as
// much over a quarter of the seeds.
constexpr uint32_t hostile_shards = 12;

struct HostileTally {
    uint32_t compared = 0, own_bytes = 0, not_loadable = 0;
};

// Compares the machines `machine(0..count-1)` (named by `name`) in children;
// a difference names the machine and its recipe.
HostileTally compare_hostile(size_t count, const std::function<HostileMachine(size_t)>& machine,
                             const std::function<std::string(size_t)>& name, const DosExe& exe)
{
    const std::vector<std::string> said =
        jobs_in_children(count, [&](size_t i) { return compare_job(machine(i).image, {}, exe); });
    HostileTally tally;
    for (size_t i = 0; i < count; ++i) {
        if (said[i] == "-") {
            ++tally.not_loadable;
            continue;
        }
        ++tally.compared;
        tally.own_bytes += said[i] == "=";
        if (!said[i].empty() && said[i] != "=")
            ADD_FAILURE() << name(i) << ": " << said[i] << "\nmachine: " << machine(i).recipe;
    }
    return tally;
}

class EmuHostile : public testing::TestWithParam<std::tuple<ExeForm, uint32_t>> {};

TEST_P(EmuHostile, EveryMachineRunsAsOnLinux)
{
    const ExeForm form = std::get<0>(GetParam());
    const uint32_t first = env_number("ZEPLOD_HOSTILE_FIRST_SEED", 1);
    const uint32_t count = env_number("ZEPLOD_EMU_SEEDS", 3000);
    const uint32_t per_shard = (count + hostile_shards - 1) / hostile_shards;
    const uint32_t from = first + std::get<1>(GetParam()) * per_shard;
    const uint32_t to = std::min(first + count, from + per_shard);
    const uint32_t step = form == ExeForm::packed ? std::max(env_number("ZEPLOD_EMU_PACKED_STEP", 4), 1u) : 1;
    auto seed = [&](size_t i) { return static_cast<uint32_t>(from + i * step); };
    auto machine = [&](size_t i) {
        SeededChoices choices(seed(i));
        return hostile_machine(choices);
    };
    HostileTally tally = compare_hostile((to - from + step - 1) / step,
                                         machine,
                                         [&](size_t i) { return "seed " + std::to_string(seed(i)); },
                                         zeplod_exe(form));
    std::printf(
        "hostile machines %u..%u (every %u), %s: %u compared (%u of them reading the program's own bytes), "
        "%u on which DOS could not load the program\n",
        from,
        to - 1,
        step,
        form_name(form),
        tally.compared,
        tally.own_bytes,
        tally.not_loadable);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EmuHostile,
                         testing::Combine(testing::Values(ExeForm::packed, ExeForm::unpacked),
                                          testing::Range(0u, hostile_shards)),
                         [](const testing::TestParamInfo<std::tuple<ExeForm, uint32_t>>& p) {
                             return std::string(form_name(std::get<0>(p.param))) + "_" +
                                    std::to_string(std::get<1>(p.param));
                         });

// The machines of the fuzzer's seed corpus.
TEST(EmuFuzzCorpus, EveryMachineRunsAsOnLinux)
{
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(ZEPLOD_FUZZ_CORPUS))
        files.push_back(f.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 10u);
    auto machine = [&](size_t i) {
        std::ifstream in(files[i], std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ByteChoices choices(bytes.data(), bytes.size());
        return hostile_machine(choices);
    };
    for (ExeForm form : forms) {
        HostileTally tally = compare_hostile(files.size(), machine, [&](size_t i) { return files[i]; }, zeplod_exe(form));
        std::printf("fuzz corpus, %s: %u compared (%u reading the program's own bytes), %u not loadable\n",
                    form_name(form), tally.compared, tally.own_bytes, tally.not_loadable);
    }
}

}  // namespace

namespace {

// The fault loops of the Linux build, on ZEPLOD.EXE: every call of every
// kind failing in turn, and standard output full inside every write.
class EmuFaultLoops : public testing::TestWithParam<std::tuple<ExeForm, size_t>> {};

// The first difference of `said` (the jobs of `what`), or "".
std::string first_difference(const std::vector<std::string>& said, const std::function<std::string(size_t)>& what)
{
    for (size_t i = 0; i < said.size(); ++i)
        if (!said[i].empty())
            return what(i) + ": " + said[i];
    return "";
}

TEST_P(EmuFaultLoops, EveryCallOfEveryKindFailsInTurn)
{
    const ExeForm form = std::get<0>(GetParam());
    const FaultMachine& m = fault_machines[std::get<1>(GetParam())];
    const MachineImage image = image_of(m);
    // Every call the Linux build can fail: n = 1, 2, ... until none is left.
    std::vector<RunOptions> runs;
    std::vector<std::string> names;
    // A failed INT 21h AH=52h leaves ES:BX at the program's own data segment,
    // which the report then takes for the List of Lists: what it reads there
    // is the program as it stands, which no simulated run holds. Such a run
    // need only agree once the program's bytes are laid in.
    std::vector<bool> reads_own_bytes;
    for (const Fault& f : faults) {
        for (uint32_t n = 1; n < 1000; ++n) {
            RunOptions options = options_of(m);
            options.fail_call = FailCall{f.kind, f.vector, n, f.error};
            const RunResult failed = run_image(image, options);
            if (!failed.call_failed)
                break;
            runs.push_back(options);
            names.push_back(std::string(f.name) + ", call " + std::to_string(n) + " failed");
            reads_own_bytes.push_back(
                std::any_of(failed.trace.begin(), failed.trace.end(), [](const TraceEvent& e) {
                    return e.failed && e.kind == TraceKind::call && e.number == 0x21 && e.in.ah == 0x52;
                }));
        }
    }
    std::vector<std::string> said = jobs_in_children(
        runs.size(), [&](size_t i) { return compare_job(image, runs[i], zeplod_exe(form)); });
    for (size_t i = 0; i < said.size(); ++i)
        if (reads_own_bytes[i] && said[i] == "=")
            said[i].clear();
    EXPECT_EQ(first_difference(said, [&](size_t i) { return names[i]; }), "") << m.name;
    std::printf("fault loops, %s, %s: %zu runs with a call failed on purpose\n", m.name, form_name(form),
                runs.size());
}

// Standard output full inside every write: both forms cut where
// output_cuts says (some 200 runs); at every byte with
// ZEPLOD_EMU_EVERY_BYTE=1 (9,588 runs).
TEST_P(EmuFaultLoops, StandardOutputFull)
{
    const ExeForm form = std::get<0>(GetParam());
    const FaultMachine& m = fault_machines[std::get<1>(GetParam())];
    MachineImage image = image_of(m);
    const RunResult clean = run_image(image, options_of(m));
    const std::vector<size_t> at_byte = output_cuts(clean, env_number("ZEPLOD_EMU_EVERY_BYTE", 0) != 0);
    const std::vector<std::string> said = jobs_in_children(at_byte.size(), [&](size_t i) {
        image.fail_after = at_byte[i];
        return compare_job(image, options_of(m), zeplod_exe(form));
    });
    EXPECT_EQ(first_difference(said, [&](size_t i) { return "full after " + std::to_string(at_byte[i]) + " bytes"; }),
              "")
        << m.name;
    std::printf("fault loops, %s, %s: %zu runs with standard output full\n", m.name, form_name(form),
                at_byte.size());
}

INSTANTIATE_TEST_SUITE_P(Machines, EmuFaultLoops,
                         testing::Combine(testing::Values(ExeForm::packed, ExeForm::unpacked),
                                          testing::Range<size_t>(0, fault_machines.size())),
                         [](const testing::TestParamInfo<std::tuple<ExeForm, size_t>>& p) {
                             return std::string(form_name(std::get<0>(p.param))) + "_" +
                                    fault_machines[std::get<1>(p.param)].id;
                         });

}  // namespace

namespace {

// ZEPLOD.EXE with a fault planted in code that only the DOS build has: the
// same machines as the unchanged program passes on must show it.
struct PlantedFault {
    const char* id;
    const char* name;
    const char* exe;
};

// A List of Lists at offset 0001h: the segment of the first MCB (LoL-2) is
// the word at offset FFFFh, made of the bytes at FFFFh and 0000h.
MachineImage lol_at_offset_1()
{
    return ImageBuilder().with_lol(0x0116, 0x0001).with_device_info(0x0002).build();
}

TEST(EmuEdges, AWordAtOffsetFfffhWrapsOnBothForms)
{
    for (ExeForm form : forms) {
        SCOPED_TRACE(form_name(form));
        EXPECT_EQ(emu_difference(lol_at_offset_1(), {}, zeplod_exe(form)), "");
    }
}

const PlantedFault planted_faults[] = {
    {"BufferPointerUnset", "the EMS buffer calls made without the buffer's address", ZEPLOD_PLANTED_BUFFER_EXE},
    {"WordUnwrapped", "a word read at offset FFFFh not wrapped", ZEPLOD_PLANTED_WORD_EXE},
};

class EmuPlantedFaults : public testing::TestWithParam<size_t> {};

TEST_P(EmuPlantedFaults, AreCaught)
{
    const PlantedFault& f = planted_faults[GetParam()];
    const DosExe exe = read_exe_file(f.exe);
    const uint32_t seeds = env_number("ZEPLOD_EMU_PLANTED_SEEDS", 1000);
    // The fault machines and the word at FFFFh first, then the hostile seeds,
    // a hundred at a time: one machine that tells the build from the Linux
    // one decides the test, and the runs end with the batch that holds it.
    const size_t fixed = fault_machines.size() + 1;
    const size_t total = fixed + seeds;
    auto fixed_name = [&](size_t i) {
        return i < fault_machines.size() ? std::string(fault_machines[i].name) : "the List of Lists at offset 0001h";
    };
    auto job = [&](size_t i) {
        if (i < fault_machines.size())
            return compare_job(image_of(fault_machines[i]), options_of(fault_machines[i]), exe);
        if (i < fixed)
            return compare_job(lol_at_offset_1(), {}, exe);
        SeededChoices choices(static_cast<uint32_t>(i - fixed + 1));
        return compare_job(hostile_machine(choices).image, {}, exe);
    };
    uint32_t machines = 0, caught = 0;
    std::string first;
    for (size_t from = 0; from < total && !caught;) {
        const size_t to = from < fixed ? fixed : std::min(total, from + 100);
        const std::vector<std::string> said =
            jobs_in_children(to - from, [&](size_t k) { return job(from + k); });
        for (size_t k = 0; k < said.size(); ++k) {
            const size_t i = from + k;
            if (said[k] == "-")
                continue;
            ++machines;
            if (said[k].empty() || said[k] == "=")
                continue;
            if (!caught++)
                first =
                    (i < fixed ? fixed_name(i) : "seed " + std::to_string(i - fixed + 1)) + ": " + said[k];
        }
        from = to;
    }
    std::printf("planted fault, %s: %u of %u machines differ; the first: %s\n", f.name, caught, machines,
                first.substr(0, first.find('\n')).c_str());
    EXPECT_GT(caught, 0u) << f.name << " went unnoticed";
}

INSTANTIATE_TEST_SUITE_P(Builds, EmuPlantedFaults, testing::Range<size_t>(0, 2),
                         [](const testing::TestParamInfo<size_t>& p) { return std::string(planted_faults[p.param].id); });

}  // namespace
