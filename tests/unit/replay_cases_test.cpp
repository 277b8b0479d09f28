// The small machines of tests/cases: each NAME.json, run with no switches
// (the image's own command tail stands), prints NAME.expected byte for byte.
// Every image in the folder is a case; a new one needs no change here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/sim/sim_run.h"
#include "platform/exit_codes.h"
#include "support/report_compare.h"

namespace {

std::vector<std::string> case_names()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ZEPLOD_TEST_DATA) + "/cases"))
        if (entry.path().extension() == ".json")
            names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplayCases, EachPrintsItsExpectedReport)
{
    const std::vector<std::string> names = case_names();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RunResult r = run_image_file(std::string(ZEPLOD_TEST_DATA) + "/cases/" + name + ".json");
        EXPECT_EQ(r.exit_code, exit_ok) << r.stop_message;
        const std::string expected = read_test_file("cases/" + name + ".expected");
        ASSERT_FALSE(expected.empty()) << "no cases/" << name << ".expected";
        EXPECT_SAME_REPORT(expected, r.output);
    }
}

}  // namespace
