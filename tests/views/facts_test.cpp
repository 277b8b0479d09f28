// zeplod --json's facts on built machines: what no committed capture has
// (EMS handles, a command line that /C shows raw), and the refusals.
#include <gtest/gtest.h>
#include <stdexcept>
#include "support/command_run.h"
#include "support/machines.h"
#include "views/facts.h"

namespace {

TEST(ReportFacts, EmsHandlesWithTheirNamesAndTheFrame)
{
    nlohmann::ordered_json doc = collect_facts(upper_memory_machine(true).build(), {}).doc;
    const auto& ems = doc["ems"];
    ASSERT_TRUE(ems.is_object());
    EXPECT_TRUE(ems["error"].is_null());
    EXPECT_EQ(ems["version"], "4.0");
    EXPECT_EQ(ems["total_pages"], 256);
    EXPECT_EQ(ems["free_kb"], 0xA0 * 16);
    ASSERT_EQ(ems["handles"].size(), 3u);
    struct Want {
        int handle, pages, kb;
        const char* name;
    } want[] = {{0, 0x18, 0x18 * 16, "[System]"}, {1, 0x40, 0x40 * 16, "VDISK"}, {2, 0x20, 0x20 * 16, "[No Name]"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(ems["handles"][i]["handle"], want[i].handle);
        EXPECT_EQ(ems["handles"][i]["pages"], want[i].pages);
        EXPECT_EQ(ems["handles"][i]["kb"], want[i].kb);
        EXPECT_EQ(ems["handles"][i]["name"], want[i].name);
    }
    // The upper-memory rows count into the UMB figures.
    EXPECT_EQ(doc["summary"]["umb"]["free_bytes"], (0x13FE + 1) * 16);
}

// The answers the XMS section and the summary show without a record: the
// A20 line, the HMA request and what DOS uses of the HMA (from FFFF:0010h).
TEST(ReportFacts, AnswersTheSectionsShow)
{
    struct Case {
        const char* name;
        bool dos_high;
        nlohmann::ordered_json hma_available, dos_bytes;
    } cases[] = {
        {"DOS in the HMA", true, false, 0xB4E0 - 0x10},
        {"the HMA free", false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::ordered_json doc = collect_facts(upper_memory_machine(c.dos_high).build(), {}).doc;
        EXPECT_EQ(doc["a20_enabled"], true);
        EXPECT_EQ(doc["hma"]["available"], c.hma_available);
        EXPECT_EQ(doc["hma"]["dos_bytes"], c.dos_bytes);
        EXPECT_EQ(doc["dos"]["in_hma"], c.dos_high);
    }
}

// A program whose tail holds a byte of the upper half and a control code:
// converted unless /C, and its raw bytes either way.
TEST(ReportFacts, CommandLineShownAsTheSwitchesSay)
{
    std::vector<Block> chain = default_chain();
    chain.insert(chain.end() - 1, program_block("PRINT", 0x40, "COMMAND", " \x82t\x01"));
    MachineImage image = ImageBuilder().with_chain(chain).build();
    struct Case {
        const char* name;
        std::vector<std::string> switches;
        const char* shown;
    } cases[] = {
        {"converted", {}, " >t<"},
        {"raw with /C", {"/C"}, " \xC3\xA9t\xE2\x98\xBA"},  // CP437 82h is é, 01h the smiling face
        {"lower-case /c", {"/c"}, " \xC3\xA9t\xE2\x98\xBA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::ordered_json doc = collect_facts(image, c.switches).doc;
        const nlohmann::ordered_json* print = nullptr;
        for (const auto& row : doc["rows"])
            if (row["owner_name"] == "PRINT" && row["command_line"].is_object())
                print = &row;
        ASSERT_NE(print, nullptr);
        EXPECT_EQ((*print)["command_line"]["bytes"], "20 82 74 01");
        EXPECT_EQ((*print)["command_line"]["shown"], c.shown);
        EXPECT_EQ((*print)["type"], "TSR");
        EXPECT_EQ((*print)["class"], "program");
    }
}

// The kind each block is drawn as, on committed captures: the video buffer
// and the DOS block over video memory and ROMs are no upper memory blocks.
TEST(ReportFacts, KindsOfBlocks)
{
    struct Case {
        const char* capture;
        const char* segment;
        const char* kind;
    } cases[] = {
        {"dosbox-default", "9FFF", "video"},      // Reserved [EGA/VGA VIDEO]
        {"dosbox-default", "D000", "free"},
        {"dosbox-resident-lh", "0187", "program"},  // the TSR
        {"dosbox-resident-lh", "D000", "environment"},
        {"qemu-jemm", "9FBF", "rom"},             // Reserved [SYSTEM]: video memory and ROMs
        {"qemu-jemm", "0351", "shell"},
        {"qemu-jemm", "0270", "dos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.capture) + " " + c.segment);
        nlohmann::ordered_json doc =
            collect_facts(load_image_file(std::string(ZEPLOD_TEST_DATA) + "/captures/" + c.capture + ".json"), {}).doc;
        std::string kind = "(no such row)";
        for (const auto& row : doc["rows"])
            if (row["segment"] == c.segment)
                kind = row["class"];
        EXPECT_EQ(kind, c.kind);
    }
}

// The report finds a switch at any place of the tail; a run that showed the
// help screen is no machine, whoever asked for it.
TEST(ReportFacts, TheHelpScreenHasNoFacts)
{
    struct Case {
        const char* name;
        std::vector<std::string> switches;
        std::string own_tail;  // the image's command tail, used when no switches are given
        bool help;
    } cases[] = {
        {"a switch of its own", {"/N", "/?"}, "", true},
        {"in one word with another", {"/N/?"}, "", true},
        {"lower case, between other bytes", {"X/hY"}, "", true},
        {"in the image's own tail", {}, " /N /?", true},
        {"a question mark alone", {"?", "/N"}, "", false},
        {"a slash at the end", {}, " /N /", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> chain = default_chain();
        chain.back() = own_block("ZEPLOD", c.own_tail);
        MachineImage image = ImageBuilder().with_chain(chain).build();
        if (c.help) {
            EXPECT_THROW(collect_facts(image, c.switches), std::invalid_argument);
        } else {
            EXPECT_FALSE(collect_facts(image, c.switches).doc["rows"].empty());
        }
    }
}

}  // namespace

namespace {

TEST(ViewsCommand, Refusals)
{
    const std::string image = "'" + std::string(ZEPLOD_TEST_DATA) + "/captures/dosbox-default.json'";
    struct Case {
        const char* name;
        std::string args;
        const char* says;
    } cases[] = {
        {"both at once", "--machine " + image + " --json --html /tmp/x.html", "one at a time"},
        {"a page nowhere", "--machine " + image + " --html /nonexistent/folder/page.html", "cannot be written"},
        {"an empty page name", "--machine " + image + " --html ''", "needs a file to write"},
        {"the help screen as data", "--machine " + image + " --json /?", "the run showed the help screen, not a machine"},
        {"the help screen as a page", "--machine " + image + " --html /tmp/x.html /N/H", "the run showed the help screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = zeplod(c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty());
    }
}

// A path is bytes, not always UTF-8: the document names it all the same.
TEST(ViewsCommand, AnImageNameThatIsNotUtf8)
{
    const std::string dir = std::string(ZEPLOD_TEST_DATA) + "/captures/";
    const std::string copy = ::testing::TempDir() + "machine\xFF.json";
    std::string image = slurp(dir + "dosbox-default.json");
    const std::string memory = "\"file\": \"dosbox-default.mem.gz\"";
    ASSERT_NE(image.find(memory), std::string::npos);
    image.replace(image.find(memory), memory.size(), "\"file\": \"machine.mem.gz\"");
    FILE* f = std::fopen(copy.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    std::string mem = slurp(dir + "dosbox-default.mem.gz");
    f = std::fopen((::testing::TempDir() + "machine.mem.gz").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(mem.data(), 1, mem.size(), f);
    std::fclose(f);
    for (const char* view : {"--json", "--html /dev/null"}) {
        SCOPED_TRACE(view);
        Outcome o = zeplod("--machine '" + copy + "' " + view);
        EXPECT_EQ(o.status, 0) << o.err;
    }
    Outcome d = zeplod("diff --json '" + copy + "' '" + copy + "'");
    EXPECT_EQ(d.status, 0) << d.err;
}

}  // namespace
