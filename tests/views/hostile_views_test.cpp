// The views on hostile machines: whatever the chain holds, every map row
// the report printed is one row of the facts whose text is exactly the
// bytes between its marks, and the page and the comparison are made.
#include <gtest/gtest.h>
#include <string>
#include "hostile/hostile_machine.h"
#include "platform/sim/sim_run.h"
#include "views/diff.h"
#include "views/facts.h"
#include "views/html.h"

namespace {

constexpr uint32_t seeds = 300;

TEST(HostileViews, RowsAreTheBytesBetweenTheirMarks)
{
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        SeededChoices choices(seed);
        HostileMachine m = hostile_machine(choices);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + m.recipe);
        ReportFacts facts;
        try {
            facts = collect_facts(m.image, {});
        } catch (const std::invalid_argument&) {
            // A tail that asks for the help screen: no machine to show, and the run shows the help.
            EXPECT_NE(run_image(m.image).output.find("Usage:  ZEPLOD"), std::string::npos);
            continue;
        }
        const auto& rows = facts.doc["rows"];
        ASSERT_EQ(rows.size(), facts.row_spans.size());
        size_t previous_end = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            auto [from, to] = facts.row_spans[i];
            ASSERT_LE(previous_end, from);
            ASSERT_LE(from, to);
            ASSERT_LE(to, facts.report.size());
            EXPECT_EQ(rows[i]["text"], dos_text(facts.report.substr(from, to - from)));
            // A row ends its line: the next byte begins the line end.
            EXPECT_TRUE(to == facts.report.size() || facts.report[to] == '\r');
            previous_end = to;
        }
        EXPECT_NE(machine_page(facts).find("</html>"), std::string::npos);
        EXPECT_FALSE(diff_differs(diff_facts(facts.doc, facts.doc)));
    }
}

}  // namespace
