// The views on hostile machines: whatever the chain holds, every map row
// the report printed is one row of the facts whose text is exactly the
// bytes between its marks, the page and the comparison are made, and the
// owners' table the page draws counts every printed row once.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include "host/sim/sim_run.h"
#include "host/views/diff.h"
#include "host/views/facts.h"
#include "host/views/html.h"
#include "hostile/hostile_machine.h"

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

// A block counts with its header, to the owner of its row: a program's
// line holds exactly its rows, the free line the free rows, the last line
// of a long table the programs it has no room for; DOS's line the rest, so
// that the conventional column is every conventional row and the areas
// below the chain.
TEST(HostileViews, OwnersTableCountsEveryPrintedRowOnce)
{
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        SeededChoices choices(seed);
        HostileMachine m = hostile_machine(choices);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + m.recipe);
        ReportFacts facts = collect_facts(m.image, {"/P"});
        const auto& programs = facts.doc["programs"];
        ASSERT_TRUE(programs.is_object());
        std::map<std::string, std::pair<long, long>> of_rows;  // owner: conventional, upper
        long conventional = 0;
        for (const auto& a : facts.doc["low_areas"])
            conventional += a["bytes"].get<long>();
        for (const auto& r : facts.doc["rows"]) {
            bool upper = r["area"] == "upper";
            long bytes = r["bytes"].get<long>() + 16;
            conventional += upper ? 0 : bytes;
            if (r["program"] == true || r["owner"] == "0000") {
                auto& owner = of_rows[r["owner"] == "0000" ? "free" : r["owner"].get<std::string>()];
                (upper ? owner.second : owner.first) += bytes;
            }
        }
        std::pair<long, long> free = of_rows["free"];
        of_rows.erase("free");
        long table_conventional = 0;
        for (const auto& o : programs["owners"]) {
            std::pair<long, long> line{o["conventional_bytes"].get<long>(), o["upper_bytes"].get<long>()};
            table_conventional += line.first;
            if (o["kind"] == "program") {
                EXPECT_EQ(line, of_rows[o["owner"].get<std::string>()]) << o["name"];
                of_rows.erase(o["owner"].get<std::string>());
            } else if (o["kind"] == "free") {
                EXPECT_EQ(line.first, free.first);
            } else if (o["kind"] == "others") {
                std::pair<long, long> rest{0, 0};
                for (const auto& [owner, bytes] : of_rows) {
                    rest.first += bytes.first;
                    rest.second += bytes.second;
                }
                EXPECT_EQ(line, rest);
                of_rows.clear();
            }
        }
        EXPECT_TRUE(of_rows.empty()) << of_rows.size() << " programs with no line, the first "
                                     << of_rows.begin()->first;
        EXPECT_EQ(table_conventional, conventional);
        EXPECT_EQ(programs["conventional_bytes"].get<long>(), conventional);
        // The page draws the same lines.
        std::string page = machine_page(facts);
        size_t lines = 0;
        for (size_t at = 0; (at = page.find("<tr data-kind=", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, programs["owners"].size());
    }
}

}  // namespace
