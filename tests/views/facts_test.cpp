// zeplod --json's facts on built machines: what no committed capture has
// (EMS handles, a command line that /C shows raw), and the refusals.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include "host/views/facts.h"
#include "support/command_run.h"
#include "support/machines.h"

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

// The owners' table of /P as data: each line's figures as the report holds
// them and its name as printed, in the printed order; the totals add up to
// the UMB figures. Without /P there is no table.
TEST(ReportFacts, OwnersTableOfTheProgramsSwitch)
{
    const MachineImage image = upper_memory_machine(false).build();
    EXPECT_TRUE(collect_facts(image, {}).doc["programs"].is_null());
    ReportFacts facts = collect_facts(image, {"/P"});
    const auto& programs = facts.doc["programs"];
    ASSERT_TRUE(programs.is_object());
    const auto& owners = programs["owners"];
    ASSERT_EQ(owners.size(), 5u);
    struct Want {
        const char* kind;
        const char* name;
        int upper;
    } want[] = {{"program", "ZEPLOD.EXE", 0},
                {"program", "MOUSE", 0x401 * 16},
                {"program", "COMMAND", 0},
                {"dos", "[DOS and system]", 0},
                {"free", "[Free]", 0x13FF * 16}};
    int cnv = 0;
    for (size_t i = 0; i < owners.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(owners[i]["kind"], want[i].kind);
        EXPECT_EQ(owners[i]["name"], want[i].name);
        EXPECT_EQ(owners[i]["upper_bytes"], want[i].upper);
        EXPECT_EQ(owners[i]["owner"].is_null(), std::string(want[i].kind) != "program");
        cnv += owners[i]["conventional_bytes"].get<int>();
        // The line as printed holds the same figures.
        char figures[40];
        std::snprintf(
            figures, sizeof figures, "%16d%10d", owners[i]["conventional_bytes"].get<int>(), want[i].upper);
        EXPECT_NE(facts.report.find(figures), std::string::npos) << figures;
    }
    for (const auto& row : facts.doc["rows"])
        if (row["owner_name"] == "MOUSE")
            EXPECT_EQ(owners[1]["owner"], row["owner"]);
    EXPECT_EQ(programs["conventional_bytes"], cnv);
    EXPECT_EQ(programs["conventional_bytes"], 0x9FFF * 16);
    EXPECT_EQ(programs["upper_bytes"], facts.doc["summary"]["umb"]["total_bytes"]);
    EXPECT_EQ(programs["total_bytes"], cnv + programs["upper_bytes"].get<int>());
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

// Standard output that takes no more than a few bytes (a full disk): every
// view says so and ends 2, the long ones whose bytes never sat in a buffer
// as well as the short.
TEST(ViewsCommand, StandardOutputThatCannotBeWritten)
{
    const std::string dir = std::string(ZEPLOD_TEST_DATA) + "/captures/";
    const std::string a = "'" + dir + "dosbox-default.json'", b = "'" + dir + "qemu-jemm.json'";
    for (const std::string& args :
         {"--machine " + a + " --json", "diff --json " + a + " " + b, "diff " + a + " " + b}) {
        SCOPED_TRACE(args);
        Outcome o = zeplod(args, "ulimit -f 1; trap '' XFSZ");
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.err, "zeplod: standard output could not be written\n");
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
    for (const std::string& view :
         {std::string("--json"), "--html '" + ::testing::TempDir() + "machine\xFF.html'"}) {
        SCOPED_TRACE(view);
        Outcome o = zeplod("--machine '" + copy + "' " + view);
        EXPECT_EQ(o.status, 0) << o.err;
    }
    Outcome d = zeplod("diff --json '" + copy + "' '" + copy + "'");
    EXPECT_EQ(d.status, 0) << d.err;
}

}  // namespace

namespace {

// The names in a folder, sorted.
std::string listing(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& n : names)
        text += n + " ";
    return text;
}

// --html OUT and --one-file OUT where a stranger or an accident prepared
// OUT: nothing followed, nothing of the image destroyed, nothing left half
// written, never a wait.
TEST(ViewsCommand, OutputFiles)
{
    const std::string dir = ::testing::TempDir() + "out-files-" + std::to_string(getpid()) + "/";
    const std::string captures = std::string(ZEPLOD_TEST_DATA) + "/captures/";
    struct Case {
        const char* name;
        const char* option;
        std::function<std::string()> prepare;  // makes OUT's place, returns OUT's name in `dir`
        const char* shell_first;               // a limit for the run
        int status;
        const char* says;
        std::string files_after;  // the folder afterwards
    } cases[] = {
        {"a new page", "--html", [] { return "page.html"; }, "", 0, nullptr, "m.json m.mem.gz page.html "},
        {"an existing page is replaced",
         "--html",
         [&] {
             put_file(dir + "page.html", "old");
             return "page.html";
         },
         "",
         0,
         nullptr,
         "m.json m.mem.gz page.html "},
        {"a link planted at OUT",
         "--html",
         [&] {
             put_file(dir + "bashrc", "keep me");
             symlink("bashrc", (dir + "page.html").c_str());
             return "page.html";
         },
         "",
         2,
         "a symbolic link",
         "bashrc m.json m.mem.gz page.html "},
        {"the image as OUT",
         "--html",
         [] { return "m.json"; },
         "",
         2,
         "the machine image itself",
         "m.json m.mem.gz "},
        {"a memory file as OUT",
         "--one-file",
         [] { return "m.mem.gz"; },
         "",
         2,
         "one of its memory files",
         "m.json m.mem.gz "},
        {"a FIFO as OUT",
         "--html",
         [&] {
             mkfifo((dir + "page.html").c_str(), 0600);
             return "page.html";
         },
         "",
         2,
         "not a regular file (a FIFO)",
         "m.json m.mem.gz page.html "},
        {"a full disk",
         "--html",
         [&] {
             put_file(dir + "page.html", "old");
             return "page.html";
         },
         "ulimit -f 16; trap '' XFSZ",
         2,
         "cannot be written: File too large",
         "m.json m.mem.gz page.html "},
        {"one file, over an old one",
         "--one-file",
         [&] {
             put_file(dir + "one.json", "old");
             return "one.json";
         },
         "",
         0,
         nullptr,
         "m.json m.mem.gz one.json "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cp '" + captures +
                               "dosbox-default.json' '" + dir + "m.json' && cp '" + captures +
                               "dosbox-default.mem.gz' '" + dir + "m.mem.gz'")
                                  .c_str()),
                  0);
        // The capture names its memory file: the copy names the copy.
        std::string image = slurp(dir + "m.json");
        const std::string memory = "\"dosbox-default.mem.gz\"";
        ASSERT_NE(image.find(memory), std::string::npos);
        image.replace(image.find(memory), memory.size(), "\"m.mem.gz\"");
        put_file(dir + "m.json", image);
        const std::string memory_bytes = slurp(dir + "m.mem.gz");
        const std::string out = dir + c.prepare();
        struct stat st;
        const bool regular = lstat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const std::string before = regular ? slurp(out) : "";
        Outcome o = zeplod("--machine '" + dir + "m.json' " + c.option + " '" + out + "'", c.shell_first);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(listing(dir), c.files_after);
        EXPECT_EQ(slurp(dir + "m.json"), image);
        EXPECT_EQ(slurp(dir + "m.mem.gz"), memory_bytes);
        if (c.says) {
            EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
            if (regular)
                EXPECT_EQ(slurp(out), before);  // as it was
            if (std::string(c.name) == "a link planted at OUT")
                EXPECT_EQ(slurp(dir + "bashrc"), "keep me");
        } else {
            EXPECT_TRUE(o.err.empty()) << o.err;
            EXPECT_NE(slurp(out), before);
            // What was written reads back.
            if (std::string(c.option) == "--one-file")
                EXPECT_EQ(zeplod("--machine '" + out + "' --describe").status, 0);
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
