// zeplod diff: the matching of blocks on small hand-made facts, the two
// committed captures that differ by one resident program, and the command's
// exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include "host/image/image.h"
#include "host/image/image_save.h"
#include "host/views/diff.h"
#include "host/views/facts.h"
#include "host/views/html.h"
#include "support/command_run.h"
#include "support/image_builder.h"
#include "support/report_compare.h"

namespace {

using json = nlohmann::ordered_json;

struct Row {
    const char* segment;
    int bytes;
    const char* type;
    const char* owner_name;
    const char* area = "conventional";
    const char* owner = nullptr;  // free blocks 0000, others 0123 unless given
};

// The program that made the report: its PSP.
constexpr const char* reporter_psp = "0500";

// Just the fields the comparison reads.
json facts(const std::vector<Row>& rows, int free_bytes = 1000)
{
    json doc;
    doc["zeplod_report"] = report_json_version;
    doc["image"] = {{"name", "x"}, {"description", ""}};
    doc["own_psp"] = reporter_psp;
    doc["rows"] = json::array();
    for (const Row& r : rows)
        doc["rows"].push_back({{"segment", r.segment}, {"shown_segment", r.segment}, {"bytes", r.bytes}, {"type", r.type},
                               {"owner_name", r.owner_name},
                               {"owner", r.owner ? r.owner : r.type == std::string("Available") ? "0000" : "0123"},
                               {"area", r.area}});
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
        // The program that made each report is not the machine's: its blocks
        // moved behind a new resident program, and that is all there is.
        {"the reporter's own blocks are left out",
         {{"0100", 128, "Environment", "ZEPCAP.EXE", "conventional", reporter_psp},
          {"0109", 9000, "Current Pgm", "ZEPCAP.EXE", "conventional", reporter_psp}},
         {{"0100", 272, "TSR", "RESIDENT.COM"},
          {"0112", 128, "Environment", "ZEPCAP.EXE", "conventional", reporter_psp},
          {"011B", 8700, "Current Pgm", "ZEPCAP.EXE", "conventional", reporter_psp}},
         {"appeared - 0100"}, 0},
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
// loads the program low and its environment into upper memory; the free
// upper block moves up behind them (and ZEPCAP.EXE, which made the reports,
// behind the program: shown only when asked for).
TEST(Diff, OneResidentProgramLoadedHigh)
{
    json before = capture_facts("dosbox-default.json");
    json after = capture_facts("dosbox-resident-lh.json");
    json d = diff_facts(before, after);
    EXPECT_EQ(changes(d), (std::vector<std::string>{"appeared - 0187", "appeared - D000", "moved_resized D000 D009"}));
    EXPECT_EQ(d["blocks"][0]["b"]["owner_name"], "RESIDENT.COM");
    EXPECT_EQ(d["blocks"][0]["b"]["bytes"], 272);
    // The program and its environment, each with its 16-byte header.
    EXPECT_EQ(d["summary"][0]["change"], -(272 + 16));
    // ZEPCAP.EXE's block is where the free memory is.
    EXPECT_EQ(d["summary"][1]["a"], 648928);
    EXPECT_EQ(d["summary"][1]["change"], -(272 + 16));
    EXPECT_EQ(d["summary"][2]["change"], -(128 + 16));
    EXPECT_EQ(d["summary"][4]["change"], 0);
    EXPECT_EQ(diff_text(d), read_test_file("views/diff-resident-lh.txt"));

    // The other way round, the resident program's blocks vanish.
    json back = diff_facts(after, before);
    EXPECT_EQ(changes(back), (std::vector<std::string>{"vanished 0187 -", "moved_resized D009 D000", "vanished D000 -"}));

    DiffOptions reporter;
    reporter.reporter_blocks = true;
    json all = diff_facts(before, after, reporter);
    EXPECT_EQ(changes(all), (std::vector<std::string>{"appeared - 0187", "moved 0187 0199", "moved_resized 0190 01A2",
                                                      "appeared - D000", "moved_resized D000 D009"}));
    EXPECT_EQ(all["summary"][1]["a"], 64);  // then the largest block that is free while it runs
}

// A block has one name in the comparison, the report and the page: the
// segment the report's row shows (the block DOS reserves over video memory
// and ROMs has its header at 9FBF, and the row says 9FC0).
TEST(Diff, BlocksNamedAsTheReportShowsThem)
{
    json before = capture_facts("qemu-himem.json");
    json after = capture_facts("qemu-jemm.json");
    json d = diff_facts(before, after);
    const json* reserved = nullptr;
    for (const json& e : d["blocks"])
        if (!e["b"].is_null() && e["b"]["owner_name"] == "[SYSTEM]")
            reserved = &e;
    ASSERT_NE(reserved, nullptr);
    EXPECT_EQ((*reserved)["b"]["segment"], "9FC0");
    bool shown = false;
    for (const json& r : after["rows"])
        shown = shown || (r["owner_name"] == "[SYSTEM]" && r["text"].get<std::string>().rfind(" 9FC0 ", 0) == 0);
    EXPECT_TRUE(shown);
    EXPECT_NE(diff_text(d).find("9FC0   185840"), std::string::npos);
    // The page says it in words.
    const std::string page = machine_page(
        collect_facts(load_image_file(std::string(ZEPLOD_TEST_DATA) + "/captures/qemu-jemm.json"), {}));
    EXPECT_NE(page.find("185,840 bytes at 9FC0h"), std::string::npos);
    EXPECT_EQ(page.find("at 9FBFh"), std::string::npos);
}

// Rows a side, every one moved: the matching stays near linear (comparing
// every pair took 87 s and 6 GB for 16,000). Sixteen times the rows take
// about sixteen times as long, not 256 times; the wide margin (64 times)
// keeps a busy machine (tests run in parallel) from failing it. The Release build
// compares two documents of 16,000 rows in 0.3 s.
TEST(Diff, LargeDocumentsInTimeNearLinearInTheirRows)
{
    auto documents = [](unsigned rows) {
        std::pair<json, json> d{facts({}), facts({})};
        for (unsigned i = 0; i < rows; ++i) {
            const std::string name = "P" + std::to_string(i % 40) + ".COM";
            for (int side = 0; side < 2; ++side) {
                const std::string at = hex4(i * 4 + side * 2);
                (side ? d.second : d.first)["rows"].push_back({{"segment", at},
                                                               {"shown_segment", at},
                                                               {"bytes", 48},
                                                               {"type", "TSR"},
                                                               {"owner_name", name},
                                                               {"owner", "0123"},
                                                               {"area", "conventional"}});
            }
        }
        return d;
    };
    auto seconds_to_diff = [](const std::pair<json, json>& d, json& result, int runs) {
        double best = 1e9;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            result = diff_facts(d.first, d.second);
            best = std::min(best,
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    };
    json small_result, large_result;
    const double small = seconds_to_diff(documents(1000), small_result, 3);
    const double large = seconds_to_diff(documents(16000), large_result, 1);
    EXPECT_LT(large, 64 * small + 0.5) << small << " s for 1,000 rows, " << large << " s for 16,000";
    ASSERT_EQ(large_result["blocks"].size(), 16000u);
    EXPECT_EQ(large_result["blocks"][0]["change"], "moved");
    EXPECT_EQ(large_result["blocks"][0]["a"]["segment"], "0000");
    EXPECT_EQ(large_result["blocks"][0]["b"]["segment"], "0002");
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
    const std::string saved = ::testing::TempDir() + "default-facts-" + std::to_string(getpid()) + ".json";
    put_file(saved, facts.out);
    Outcome same = zeplod("diff --json '" + saved + "' " + a);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(json::parse(same.out)["blocks"].empty());
    std::remove(saved.c_str());
}

// Documents from someone else, given as side B: each is refused with one
// line that names the file and the field (exit 2), or compared as any
// other; never a crash, never a control code of theirs on the output.
TEST(DiffCommand, BadDocuments)
{
    const std::string dir = ::testing::TempDir() + "bad-documents-" + std::to_string(getpid()) + "/";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string good = dir + "good.json";
    const json base = capture_facts("dosbox-default.json");
    put_file(good, base.dump());
    const std::string deep = "{\"zeplod_report\": 1, \"rows\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    struct Case {
        const char* name;
        std::function<void(json&)> change;  // made to the good document
        std::string text;                   // or the document's whole text
        int status;
        const char* said;                   // on standard error after "FILE: ", or nothing
    } cases[] = {
        {"a row without bytes",
         [](json& d) { d["rows"][1].erase("bytes"); },
         "",
         2,
         "not a report document: rows[1].bytes: missing"},
        {"a row without segment",
         [](json& d) { d["rows"][0].erase("segment"); },
         "",
         2,
         "not a report document: rows[0].segment: missing"},
        {"bytes as text",
         [](json& d) { d["rows"][0]["bytes"] = "16"; },
         "",
         2,
         "rows[0].bytes: expected a whole number"},
        {"bytes of -2^63",
         [](json& d) { d["rows"][0]["bytes"] = INT64_MIN; },
         "",
         2,
         "rows[0].bytes: -9223372036854775808 is out of range"},
        {"bytes of 2^64 - 1",
         [](json& d) { d["rows"][0]["bytes"] = UINT64_MAX; },
         "",
         2,
         "rows[0].bytes: 18446744073709551615 is out of range"},
        {"bytes past a block's FFFFh paragraphs",
         [](json& d) { d["rows"][0]["bytes"] = 0xFFFF1; },
         "",
         2,
         "out of range"},
        {"the largest block there is", [](json& d) { d["rows"][2]["bytes"] = 0xFFFF0; }, "", 1, nullptr},
        {"a segment of 80000000h",
         [](json& d) { d["rows"][0]["segment"] = "80000000"; },
         "",
         2,
         "rows[0].segment: \"80000000\" is not a segment"},
        {"a segment as a number",
         [](json& d) { d["rows"][0]["segment"] = 0x16F; },
         "",
         2,
         "rows[0].segment: expected a string"},
        {"free memory of -2^63",
         [](json& d) { d["summary"]["conventional"]["available_bytes"] = INT64_MIN; },
         "",
         2,
         "summary.conventional.available_bytes: -9223372036854775808 is out of range"},
        {"XMS free past a double word",
         [](json& d) { d["summary"]["xms"]["free_kb"] = 1ull << 32; },
         "",
         2,
         "summary.xms.free_kb: 4294967296 is out of range"},
        {"XMS free past 64 MB", [](json& d) { d["summary"]["xms"]["free_kb"] = 260614; }, "", 1, nullptr},
        {"no summary", [](json& d) { d.erase("summary"); }, "", 2, "summary: missing"},
        {"rows not a list", [](json& d) { d["rows"] = json::object(); }, "", 2, "rows: expected an array"},
        {"an area of its own", [](json& d) { d["rows"][0]["area"] = "high"; }, "", 2, "rows[0].area"},
        {"another version", [](json& d) { d["zeplod_report"] = 2; }, "", 2, "zeplod_report: not version 1"},
        {"nested 100,000 deep", nullptr, deep, 2, "not a report document: rows"},
        {"a key twice",
         nullptr,
         "{\"zeplod_report\": 1, \"zeplod_report\": 1}",
         2,
         "zeplod_report: given twice"},
        {"not JSON at all", nullptr, "{\"zeplod_report\": ", 2, "not a report document: "},
        // Names that would drive a terminal: shown escaped.
        {"ESC, CSI and OSC in an owner name",
         [](json& d) {
             d["rows"][1]["owner_name"] = "\x1B[2J\x1B]0;title\x07\xC2\x9B"
                                          "31m";
         },
         "",
         1,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = dir + "bad.json";
        json doc = base;
        if (c.change)
            c.change(doc);
        put_file(bad, c.change ? doc.dump() : c.text);
        Outcome o = zeplod("diff '" + good + "' '" + bad + "'");
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out.find('\x1B'), std::string::npos);
        EXPECT_EQ(o.out.find("\xC2\x9B"), std::string::npos);
        if (c.said) {
            EXPECT_EQ(o.err.rfind("zeplod: " + bad + ": ", 0), 0u) << o.err;
            EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
            EXPECT_TRUE(o.out.empty());
        } else {
            EXPECT_TRUE(o.err.empty()) << o.err;
        }
    }
    // An ESC in a document's file name, and a FIFO given as a document
    // (refused at once: the command would wait for a writer forever).
    const std::string escaped = dir + "a\x1B]0;x\x07.json";
    put_file(escaped, base.dump());
    Outcome named = zeplod("diff '" + good + "' '" + escaped + "'");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out.find('\x1B'), std::string::npos);
    EXPECT_NE(named.out.find("a\\x1B]0;x\\x07.json"), std::string::npos) << named.out;
    // An image whose own command tail asks for the help screen is no machine.
    std::vector<Block> chain = default_chain();
    chain.back() = own_block("ZEPLOD", " /?");
    const std::string helped = dir + "help.json";
    put_file(helped, image_json(ImageBuilder().with_chain(chain).build()));
    Outcome help = zeplod("diff '" + good + "' '" + helped + "'");
    EXPECT_EQ(help.status, 2);
    EXPECT_EQ(help.err, "zeplod: " + helped + ": the run showed the help screen, not a machine\n");
    const std::string fifo = dir + "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Outcome waited = zeplod("diff '" + good + "' '" + fifo + "'");
    EXPECT_EQ(waited.status, 2);
    EXPECT_NE(waited.err.find("not a regular file (a FIFO)"), std::string::npos) << waited.err;
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
