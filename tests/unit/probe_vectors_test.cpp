// Calls through interrupt vectors that are 0000:0000 (MS-DOS 2.00 zeroes
// INT 2Ah..2Fh at boot): never made, and the report still runs to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sim/sim_run.h"
#include "support/machines.h"

namespace {

TEST(NullVectors, NoCallThroughANullVectorAndTheReportEnds)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> nulled;
        const char* absent;  // a line that needs an answer through a nulled vector, or none
    };
    const Case cases[] = {
        {"INT 2Fh: no XMS, no HMA usage", {0x2F}, "XMS Ver."},
        {"INT 67h: no EMS", {0x67}, "EMS Ver."},
        // Unanswered, AH=C0h reads as done: the figures are what AH=88h left.
        {"INT 15h", {0x15}, nullptr},
        {"all three, as a bare DOS 2 machine would have them", {0x15, 0x2F, 0x67}, "XMS Ver."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b = upper_memory_machine(true);
        for (uint8_t v : c.nulled)
            b.with_vector(v, 0x0000, 0x0000);
        RunOptions o;
        o.switches = {"/N"};
        const RunResult run = run_image(b.build(), o);
        EXPECT_EQ(run.exit_code, 0);
        for (uint8_t v : c.nulled)
            EXPECT_TRUE(trace_calls(run.trace, CallKind::interrupt, v).empty()) << "INT " << std::hex << int(v);
        EXPECT_NE(run.output.find("Available Conventional (CNV) Memory"), std::string::npos);
        if (c.absent)
            EXPECT_EQ(run.output.find(c.absent), std::string::npos);
    }
}

} // namespace
