// Fault loops over whole reports: the n-th call of each kind fails, for
// n = 1, 2, ... until no call is left to fail; standard output is full after
// k bytes, for every k up to the report's length. Every run must end, keep
// its frame and leave the machine as it found it; a full disk must leave
// exactly the bytes that fitted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include "hostile/hostile_run.h"
#include "support/image_builder.h"
#include "support/machines.h"

namespace {

// DOS 5 without memory drivers on the console, keys typed ahead of the
// prompts and an extended key among them.
ImageBuilder no_drivers()
{
    return ImageBuilder().with_typed_ahead({'x', 0x00, 0x3B}).with_keys({0x00, 0x44, 0x0D, ' '});
}

// An XMS 3.0 driver that took all extended memory; the HMA is free.
ImageBuilder xms_only()
{
    XmsSetup xms;
    xms.a20_enabled = true;
    xms.free_kb = 14080;
    xms.largest_kb = 13824;
    return ImageBuilder().with_bios_ext_memory(0).with_xms(xms);
}

// XMS with UMBs and the DOS link, a free HMA, EMS 4.0, upper memory in use.
ImageBuilder full_machine()
{
    return upper_memory_machine(false);
}

struct Machine {
    const char* id;  // the test's name in CTest
    const char* name;
    ImageBuilder (*build)();
    uint16_t device_info;
    std::vector<std::string> switches;
};

const Machine machines[] = {
    {"NoDriversConsole", "no drivers, console with keys", no_drivers, 0x00D3, {}},
    {"XmsOnlyFile", "XMS only, into a file", xms_only, 0x0002, {}},
    {"FullFile", "XMS, EMS 4.0 and UMBs, into a file", full_machine, 0x0002, {}},
    {"FullConsole", "XMS, EMS 4.0 and UMBs, console", full_machine, 0x00D3, {}},
    {"FullPrinterLongPages", "XMS, EMS 4.0 and UMBs, to the printer, long pages", full_machine, 0x80C0, {"/L"}},
};

// How each kind of call fails.
struct Fault {
    const char* name;
    CallKind kind;
    uint8_t vector;
    uint16_t error;
};

const Fault faults[] = {
    {"INT 21h, invalid function", CallKind::interrupt, 0x21, 0x0001},
    {"INT 21h, access denied", CallKind::interrupt, 0x21, 0x0005},
    {"INT 2Fh", CallKind::interrupt, 0x2F, 0x0001},
    {"INT 15h, not supported", CallKind::interrupt, 0x15, 0x0086},
    {"INT 15h, invalid command", CallKind::interrupt, 0x15, 0x0080},
    {"INT 67h, internal error", CallKind::interrupt, 0x67, 0x0080},
    {"INT 67h, handle not found", CallKind::interrupt, 0x67, 0x0083},
    {"INT 67h, function not defined", CallKind::interrupt, 0x67, 0x0084},
    {"XMS, not implemented", CallKind::xms, 0, 0x0080},
    {"XMS, general driver error", CallKind::xms, 0, 0x008E},
    {"XMS, HMA in use", CallKind::xms, 0, 0x0091},
    {"XMS, all memory allocated", CallKind::xms, 0, 0x00A0},
    {"XMS, all handles in use", CallKind::xms, 0, 0x00A1},
};

MachineImage image_of(const Machine& m)
{
    return m.build().with_device_info(m.device_info).build();
}

RunOptions options_of(const Machine& m)
{
    RunOptions options;
    options.switches = m.switches;
    return options;
}

std::string failure_text(const CheckedRun& r)
{
    return r.problem + "\nlast events:\n" + trace_tail(r.result, 12);
}

// One machine per parameter, so that CTest runs the machines side by side.
class FaultLoops : public testing::TestWithParam<size_t> {};

TEST_P(FaultLoops, EveryCallOfEveryKindFailsInTurn)
{
    uint32_t injected = 0;
    {
        const Machine& m = machines[GetParam()];
        SCOPED_TRACE(m.name);
        const MachineImage image = image_of(m);
        CheckedRun clean = checked_run(image, options_of(m));
        ASSERT_EQ(clean.problem, "") << failure_text(clean);
        ASSERT_EQ(clean.result.exit_code, 0);
        for (const Fault& f : faults) {
            SCOPED_TRACE(f.name);
            for (uint32_t n = 1;; ++n) {
                RunOptions options = options_of(m);
                options.fail_call = FailCall{f.kind, f.vector, n, f.error};
                CheckedRun r = checked_run(image, options);
                if (!r.result.call_failed)
                    break;  // no n-th call left to fail
                ++injected;
                EXPECT_EQ(r.problem, "") << "call " << n << " failed\n" << failure_text(r);
                ASSERT_LT(n, 1000u) << "the calls never run out";
            }
        }
    }
    std::printf("fault loops: %u calls failed on purpose\n", injected);
}

TEST_P(FaultLoops, StandardOutputFullAfterEachByte)
{
    uint32_t runs = 0;
    {
        const Machine& m = machines[GetParam()];
        SCOPED_TRACE(m.name);
        MachineImage image = image_of(m);
        CheckedRun clean = checked_run(image, options_of(m));
        ASSERT_EQ(clean.problem, "") << failure_text(clean);
        const std::string& report = clean.result.output;
        for (size_t k = 0; k <= report.size(); ++k) {
            image.fail_after = k;
            CheckedRun r = checked_run(image, options_of(m));
            ++runs;
            SCOPED_TRACE("full after " + std::to_string(k) + " bytes");
            EXPECT_EQ(r.problem, "") << failure_text(r);
            EXPECT_EQ(r.result.exit_code, k < report.size() ? 3 : 0);
            if (r.result.output != report.substr(0, k)) {
                ADD_FAILURE() << "the output is not the first " << k << " bytes of the report";
                break;
            }
        }
    }
    std::printf("fault loops: %u runs with standard output full\n", runs);
}

INSTANTIATE_TEST_SUITE_P(Machines, FaultLoops, testing::Range<size_t>(0, sizeof machines / sizeof machines[0]),
                         [](const testing::TestParamInfo<size_t>& p) { return std::string(machines[p.param].id); });

} // namespace
