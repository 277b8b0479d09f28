// Whole runs on three small machines (support/golden_runs), compared byte for
// byte with the golden reports in tests/golden/summary_<machine>_<mode>.txt: on
// the console with its prompts, redirected into a file with padding and form
// feeds, with and without /N. ZEPLOD_UPDATE_GOLDEN=1 rewrites the files.
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "host/sim/sim_run.h"
#include "support/golden_runs.h"
#include "support/report_compare.h"

namespace {

TEST(SummaryGolden, WholeReportsMatch)
{
    bool update = std::getenv("ZEPLOD_UPDATE_GOLDEN") != nullptr;
    for (const GoldenRun& g : golden_runs()) {
        SCOPED_TRACE(g.name);
        RunResult r = run_image(g.image, g.options);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.stop_message, "");
        std::string golden = "golden/summary_" + g.name + ".txt";
        if (update) {
            std::ofstream(std::string(ZEPLOD_TEST_DATA) + "/" + golden, std::ios::binary) << r.output;
            continue;
        }
        EXPECT_SAME_REPORT(read_test_file(golden), r.output);
    }
}

} // namespace
