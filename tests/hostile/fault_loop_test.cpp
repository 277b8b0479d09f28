// Fault loops over whole reports: the n-th call of each kind fails, for
// n = 1, 2, ... until no call is left to fail; standard output is full after
// k bytes, for k at the edges and the middle of every write. Every run must end, keep
// its frame and leave the machine as it found it; a full disk must leave
// exactly the bytes that fitted.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "hostile/fault_machines.h"
#include "hostile/hostile_run.h"

namespace {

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
        const FaultMachine& m = fault_machines[GetParam()];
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

// Standard output full where output_cuts says; at every byte with
// ZEPLOD_FAULT_EVERY_BYTE=1.
TEST_P(FaultLoops, StandardOutputFull)
{
    uint32_t runs = 0;
    {
        const FaultMachine& m = fault_machines[GetParam()];
        SCOPED_TRACE(m.name);
        MachineImage image = image_of(m);
        CheckedRun clean = checked_run(image, options_of(m));
        ASSERT_EQ(clean.problem, "") << failure_text(clean);
        const std::string& report = clean.result.output;
        const char* every = std::getenv("ZEPLOD_FAULT_EVERY_BYTE");
        for (size_t k : output_cuts(clean.result, every && *every && *every != '0')) {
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

INSTANTIATE_TEST_SUITE_P(Machines, FaultLoops, testing::Range<size_t>(0, fault_machines.size()),
                         [](const testing::TestParamInfo<size_t>& p) { return std::string(fault_machines[p.param].id); });

} // namespace
