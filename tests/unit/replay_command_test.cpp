// The zeplod command on a capture as its user runs it: the trace of the
// calls on standard error, --describe, and the one-line refusal of a capture
// whose memory file is missing or does not fit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include "host/image/image.h"
#include "platform/exit_codes.h"
#include "support/command_run.h"
#include "support/report_compare.h"

namespace {

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string capture = std::string(ZEPLOD_TEST_DATA) + "/captures/dosbox-default.json";

class ReplayCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(zeplod_path().c_str(), X_OK) != 0)
            GTEST_SKIP() << "no zeplod at " << zeplod_path();
    }
};

// One line per event; a call shows the registers it went in with and came
// back with and who answered it. Every entry of the capture answers once.
TEST_F(ReplayCommand, TraceGivesEachCallOnOneLine)
{
    Outcome o = zeplod("--trace --machine '" + capture + "'");
    ASSERT_EQ(o.status, exit_ok) << o.err;
    EXPECT_SAME_REPORT(read_test_file("captures/dosbox-default.report"), o.out);

    const std::string regs = "ax=[0-9A-F]{4} bx=[0-9A-F]{4} cx=[0-9A-F]{4} dx=[0-9A-F]{4} si=[0-9A-F]{4} "
                             "di=[0-9A-F]{4} bp=[0-9A-F]{4} ds=[0-9A-F]{4} es=[0-9A-F]{4} cf=[01] zf=[01]";
    const std::regex call("(int [0-9A-F]{2}|xms [0-9A-F]{2} at [0-9A-F]{4}:[0-9A-F]{4}) in " + regs + " -> " + regs +
                          " \\((calls\\[([0-9]+)\\]|machine|no answer)\\)( buffer [0-9]+ bytes)?");
    const std::regex other("port [0-9A-F]{2} (<-|->) [0-9A-F]{2}|memory [0-9A-F]{4}:[0-9A-F]{4} [0-9A-F]{2} -> "
                           "[0-9A-F]{2}|device info [0-9A-F]{4} -> [0-9A-F]{4}|stdout asked [0-9]+ written [0-9]+|"
                           "exit [0-9A-F]{2}");
    std::istringstream lines(o.err);
    std::string line, last;
    int next_entry = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, call)) {
            if (m[3].matched)
                EXPECT_EQ(std::stoi(m[3].str()), next_entry++) << line;
        } else {
            EXPECT_TRUE(std::regex_match(line, other)) << "not a trace line: " << line;
        }
        last = line;
    }
    EXPECT_EQ(static_cast<size_t>(next_entry), load_image_file(capture).calls.size());
    EXPECT_EQ(last, "exit 00");
}

TEST_F(ReplayCommand, DescribeSaysWhereTheCaptureComesFrom)
{
    Outcome o = zeplod("--machine '" + capture + "' --describe");
    ASSERT_EQ(o.status, exit_ok) << o.err;
    for (const char* expected : {"description: DOSBox, dosbox-run.sh", "ZEPCAP.EXE on DOS 5.00",
                                 "\ncommand tail: \"\"\n",
                                 "\nmemory: 3 pieces giving 1114096 of the 1114096 bytes from 000000h to 10FFEFh\n",
                                 "0000:0000  1114096 bytes (000000h-10FFEFh)  from dosbox-default.mem.gz\n",
                                 "\nstdout: device info 0002, no limit\n", "\ncalls: "})
        EXPECT_NE(o.out.find(expected), std::string::npos) << expected << "\nin:\n" << o.out;
}

// The capture's JSON beside a memory file of another size or none. A file
// shorter than the space is no fault of the format (the rest is fill), but
// --describe shows it; one longer is refused, naming the file.
TEST_F(ReplayCommand, MemoryFileMissingOrOfTheWrongSize)
{
    const std::vector<uint8_t> memory =
        read_memory_file(std::string(ZEPLOD_TEST_DATA) + "/captures/dosbox-default.mem.gz");
    const std::string whole(memory.begin(), memory.end());
    const std::string packed = read_test_file("captures/dosbox-default.mem.gz");
    std::string json = read_test_file("captures/dosbox-default.json");
    const std::string file_key = "\"file\": \"dosbox-default.mem.gz\"";
    ASSERT_NE(json.find(file_key), std::string::npos);
    json.replace(json.find(file_key), file_key.size(), "\"file\": \"CAPTURE.MEM\"");

    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        int status;
        std::string err;       // in the one line of standard error
        std::string describe;  // in --describe when the image loads
    };
    const Case cases[] = {
        {"missing", false, "", exit_bad_input, "memory[0].file: cannot read \"CAPTURE.MEM\": No such file", ""},
        {"one byte too long", true, whole + '\0', exit_bad_input,
         "memory[0].file: \"CAPTURE.MEM\" runs past the end of the address space", ""},
        {"gzip cut short", true, packed.substr(0, packed.size() / 2), exit_bad_input,
         "memory[0].file: cannot read \"CAPTURE.MEM\": gzip data cut short", ""},
        {"conventional memory only", true, whole.substr(0, 0xA0000), exit_ok, "",
         "giving 655360 of the 1114096 bytes from 000000h to 10FFEFh, the rest is fill\n"},
        {"exactly the space", true, whole, exit_ok, "", "giving 1114096 of the 1114096 bytes from 000000h to 10FFEFh\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = ::testing::TempDir() + "replay_mem" + std::to_string(getpid());
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        write_file(dir + "/CAPTURE.JSN", json);
        if (c.present)
            write_file(dir + "/CAPTURE.MEM", c.bytes);
        Outcome o = zeplod("--machine '" + dir + "/CAPTURE.JSN' --describe");
        EXPECT_EQ(o.status, c.status) << o.err;
        if (c.status == exit_ok) {
            EXPECT_NE(o.out.find(c.describe), std::string::npos) << o.out;
        } else {
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
        }
    }
}

}  // namespace
