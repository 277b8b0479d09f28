// zeplod diff: the matching of blocks on small hand-made facts, the two
// committed captures that differ by one resident program, and the command's
// exit status.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/sim/image.h"
#include "support/command_run.h"
#include "support/report_compare.h"
#include "views/diff.h"
#include "views/facts.h"

namespace {

using json = nlohmann::ordered_json;

struct Row {
    const char* segment;
    int bytes;
    const char* type;
    const char* owner_name;
    const char* area = "conventional";
};

// Just the fields the comparison reads.
json facts(const std::vector<Row>& rows, int free_bytes = 1000)
{
    json doc;
    doc["image"] = {{"name", "x"}, {"description", ""}};
    doc["rows"] = json::array();
    for (const Row& r : rows)
        doc["rows"].push_back({{"segment", r.segment}, {"bytes", r.bytes}, {"type", r.type},
                               {"owner_name", r.owner_name}, {"owner", r.type == std::string("Available") ? "0000" : "0123"}, {"area", r.area}});
    doc["summary"] = {{"conventional", {{"available_bytes", free_bytes}, {"largest_free_bytes", 64}}},
                      {"umb", nullptr},
                      {"xms", nullptr}};
    return doc;
}

// "change A-segment B-segment" for each block the comparison lists.
std::vector<std::string> changes(const json& d)
{
    std::vector<std::string> out;
    for (const json& e : d["blocks"])
        out.push_back(e["change"].get<std::string>() + " " + (e["a"].is_null() ? "-" : e["a"]["segment"].get<std::string>()) +
                      " " + (e["b"].is_null() ? "-" : e["b"]["segment"].get<std::string>()));
    return out;
}

TEST(Diff, MatchesByKindThenByPlace)
{
    struct Case {
        const char* name;
        std::vector<Row> a, b;
        std::vector<std::string> want;
        int unchanged;
    } cases[] = {
        {"nothing changed", {{"0100", 64, "TSR", "A.COM"}}, {{"0100", 64, "TSR", "A.COM"}}, {}, 1},
        // Two free blocks of one kind: each pairs with the nearest, not the first.
        {"two of a kind pair off by place",
         {{"0100", 64, "Available", "[MS-DOS]"}, {"9000", 4000, "Available", "[MS-DOS]"}},
         {{"0100", 64, "Available", "[MS-DOS]"}, {"9010", 3744, "Available", "[MS-DOS]"}},
         {"moved_resized 9000 9010"}, 1},
        {"resized in place", {{"0100", 64, "TSR", "A.COM"}}, {{"0100", 80, "TSR", "A.COM"}}, {"resized 0100 0100"}, 0},
        // Another program at the same place is one block replaced, not one
        // vanished and one appeared.
        {"replaced at the same place", {{"0200", 64, "TSR", "A.COM"}}, {{"0200", 64, "TSR", "B.COM"}},
         {"replaced 0200 0200"}, 0},
        {"vanished and appeared, in the order of the chain",
         {{"0100", 64, "TSR", "A.COM"}, {"0300", 64, "TSR", "C.COM"}},
         {{"0100", 64, "TSR", "A.COM"}, {"0200", 64, "TSR", "B.COM"}},
         {"appeared - 0200", "vanished 0300 -"}, 1},
        // A program's block loaded high has moved; free memory in the other
        // area is other memory.
        {"a program's block moves high", {{"0100", 64, "Environment", "A.COM"}},
         {{"D000", 64, "Environment", "A.COM", "upper"}}, {"moved 0100 D000"}, 0},
        {"free memory does not", {{"0100", 64, "Available", "[MS-DOS]"}},
         {{"D000", 64, "Available", "[MS-DOS]", "upper"}}, {"vanished 0100 -", "appeared - D000"}, 0},
        {"the same area first", {{"0100", 64, "Environment", "A.COM"}},
         {{"9000", 64, "Environment", "A.COM"}, {"0200", 64, "Environment", "A.COM", "upper"}},
         {"appeared - 0200", "moved 0100 9000"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json d = diff_facts(facts(c.a), facts(c.b));
        EXPECT_EQ(changes(d), c.want);
        EXPECT_EQ(d["unchanged_blocks"], c.unchanged);
        EXPECT_EQ(diff_differs(d), !c.want.empty());
    }
}

TEST(Diff, AFigureAloneIsADifference)
{
    json d = diff_facts(facts({}, 1000), facts({}, 990));
    EXPECT_TRUE(d["blocks"].empty());
    EXPECT_TRUE(diff_differs(d));
    EXPECT_EQ(d["summary"][0]["figure"], "free_conventional_bytes");
    EXPECT_EQ(d["summary"][0]["change"], -10);
    EXPECT_TRUE(d["summary"][2]["change"].is_null());  // no UMBs on either side
}

json capture_facts(const char* name)
{
    json doc = collect_facts(load_image_file(std::string(ZEPLOD_TEST_DATA) + "/captures/" + name), {}).doc;
    doc["image"]["name"] = name;
    return doc;
}

// DOSBox's default machine, and the same after LH RESIDENT.COM: DOSBox
// loads the program low and its environment into upper memory; ZEPCAP.EXE
// and the free upper block move up behind them.
TEST(Diff, OneResidentProgramLoadedHigh)
{
    json before = capture_facts("dosbox-default.json");
    json after = capture_facts("dosbox-resident-lh.json");
    json d = diff_facts(before, after);
    EXPECT_EQ(changes(d), (std::vector<std::string>{"appeared - 0187", "moved 0187 0199", "moved_resized 0190 01A2",
                                                    "appeared - D000", "moved_resized D000 D009"}));
    EXPECT_EQ(d["blocks"][0]["b"]["owner_name"], "RESIDENT.COM");
    EXPECT_EQ(d["blocks"][0]["b"]["bytes"], 272);
    // The program and its environment, each with its 16-byte header.
    EXPECT_EQ(d["summary"][0]["change"], -(272 + 16));
    EXPECT_EQ(d["summary"][2]["change"], -(128 + 16));
    EXPECT_EQ(d["summary"][4]["change"], 0);
    EXPECT_EQ(diff_text(d), read_test_file("views/diff-resident-lh.txt"));

    // The other way round, the resident program's blocks vanish.
    json back = diff_facts(after, before);
    EXPECT_EQ(changes(back), (std::vector<std::string>{"moved 0199 0187", "vanished 0187 -", "moved_resized 01A2 0190",
                                                       "moved_resized D009 D000", "vanished D000 -"}));
}

TEST(DiffCommand, ExitStatusAndSides)
{
    const std::string dir = std::string(ZEPLOD_TEST_DATA) + "/captures/";
    const std::string a = "'" + dir + "dosbox-default.json'", b = "'" + dir + "dosbox-resident-lh.json'";
    struct Case {
        const char* name;
        std::string args;
        int status;
    } cases[] = {
        {"the same machine", "diff " + a + " " + a, 0},
        {"two machines", "diff " + a + " " + b, 1},
        {"as JSON", "diff --json " + a + " " + b, 1},
        {"one side only", "diff " + a, 2},
        {"a side that is no file", "diff " + a + " /nonexistent.json", 2},
        {"an unknown option", "diff --brief " + a + " " + b, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = zeplod(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.err.empty(), c.status < 2) << o.err;
    }
    // A document of --json is a side as good as its image.
    Outcome facts = zeplod("--machine " + a + " --json");
    ASSERT_EQ(facts.status, 0);
    std::string saved = ::testing::TempDir() + "default-facts.json";
    FILE* f = std::fopen(saved.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(facts.out.data(), 1, facts.out.size(), f);
    std::fclose(f);
    Outcome same = zeplod("diff --json '" + saved + "' " + a);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(json::parse(same.out)["blocks"].empty());
}

}  // namespace
