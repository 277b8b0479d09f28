// The zeplod command as a user runs it: options, exit statuses, the one-line
// refusal of a bad image, and the report's bytes on standard output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host/sim/sim_run.h"
#include "platform/exit_codes.h"
#include "support/command_run.h"
#include "support/image_builder.h"
#include "support/image_writer.h"
#include "support/report_compare.h"

namespace {

// Runs the built command through zeplod(), which takes one command-line string and returns the
// exit status and both output streams. Each image comes from ImageBuilder, goes to the temp
// directory through saved(), and its path enters the command line in single quotes. One test walks
// a table of options and refusals. The other takes its expected report from run_image() on the
// same image inside the test process, then covers a failed write, missing keys and the trace.
class ZeplodCommand : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so a build without the command
    // reports skipped tests, not failures.
    void SetUp() override
    {
        if (access(zeplod_path().c_str(), X_OK) != 0)
            GTEST_SKIP() << "no zeplod at " << zeplod_path();
    }

    // Saves `image` and returns the path of its JSON file.
    static std::string saved(const MachineImage& image, const std::string& name)
    {
        // TempDir() ends in a separator, so the name is appended directly. The memory file is
        // named without a folder, and OptionsAndBadInput counts on finding it beside the JSON, as
        // dir + "cli_good.mem".
        std::string json = ::testing::TempDir() + name + ".json";
        save_image(image, json, name + ".mem", true);
        return json;
    }
};

TEST_F(ZeplodCommand, OptionsAndBadInput)
{
    std::string dir = ::testing::TempDir();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(dir + "v2.json") << R"({"zeplod_machine": 2, "psp": "0192", "memory": []})";
    std::string good = saved(ImageBuilder().with_device_info(0x0002).build(), "cli_good");

    // An empty `out` matches whatever was printed, because find("") returns 0, and an empty `err`
    // turns the standard error checks off.
    struct Case {
        const char* name;
        std::string args;
        int status;
        std::string out;  // found in standard output
        std::string err;  // found in standard error, which is then one line
    };
    const Case cases[] = {
        {"no image", "", exit_bad_input, "", "--machine"},
        {"unknown option", "--bogus", exit_bad_input, "", "--bogus"},
        {"image name missing", "--machine", exit_bad_input, "", "--machine"},
        {"unreadable image", "--machine '" + dir + "none.json'", exit_bad_input, "", "none.json: cannot read"},
        {"bad version", "--machine '" + dir + "v2.json'", exit_bad_input, "", "v2.json: zeplod_machine:"},
        {"version", "--version", exit_ok, std::string("zeplod ") + ZEPLOD_VERSION, ""},
        {"help", "--help", exit_ok, "--machine IMAGE", ""},
        {"-h is --help", "-h", exit_ok, "--machine IMAGE", ""},
        {"unknown short option", "-x", exit_bad_input, "", "unknown option -x"},
        {"--describe runs no report: a switch is refused",
         "--machine '" + good + "' --describe /N", exit_bad_input, "", "takes no switches: /N"},
        // The memory file given in place of its image: the image is named.
        {"memory file for the image", "--machine '" + dir + "cli_good.mem'", exit_bad_input, "",
         "cli_good.mem looks like a memory file, not a machine image; it is named by " + good},
        {"describe", "--machine '" + good + "' --describe", exit_ok, "psp: ", ""},
        {"switches too long", "--machine '" + good + "' " + std::string(130, 'x'), exit_bad_input, "", "126"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = zeplod(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
        if (!c.err.empty()) {
            EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
            // The first line feed must be the last character, so a second line fails. With nothing
            // on standard error both sides would be npos, but the find above has failed by then.
            EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
        }
    }
}

TEST_F(ZeplodCommand, WritesTheReportBytesAndItsExitStatus)
{
    MachineImage file = ImageBuilder().with_device_info(0x0002).build();
    RunOptions options;
    options.switches = {"/N"};
    RunResult expected = run_image(file, options);

    for (const char* machine : {"--machine ", ""}) {
        SCOPED_TRACE(*machine ? "with --machine" : "the image first, without --machine");
        // The parentheses make the right side a std::string first; `machine + "'"` would add two
        // pointers and not compile.
        Outcome o = zeplod(machine + ("'" + saved(file, "cli_file") + "' /N"));
        EXPECT_EQ(o.status, exit_ok);
        EXPECT_SAME_REPORT(expected.output, o.out);
        EXPECT_EQ(o.err, "");
    }

    // A full disk: the report's own status for a failed write.
    Outcome o =
        zeplod("--machine '" +
               saved(ImageBuilder().with_device_info(0x0002).with_fail_after(100).build(), "cli_full") + "'");
    EXPECT_EQ(o.status, exit_write_failed);
    // with_fail_after(100) lets exactly the first 100 bytes through before the write fails.
    EXPECT_EQ(o.out.size(), 100u);

    // The console wants keys the image does not have.
    o = zeplod("--machine '" + saved(ImageBuilder().build(), "cli_console") + "'");
    EXPECT_EQ(o.status, exit_keys_ran_out);
    EXPECT_NE(o.err.find("keys.typed"), std::string::npos) << o.err;

    o = zeplod("--trace --machine '" + saved(file, "cli_trace") + "'");
    EXPECT_EQ(o.status, exit_ok);
    // The trace goes to standard error, and the leading line feed pins the match to the start of a
    // line.
    EXPECT_NE(o.err.find("\nint 21 in ax=3000 "), std::string::npos);
    // 0022 is 0002 with bit 0020 set. A line feed on both sides makes this the whole line.
    EXPECT_NE(o.err.find("\ndevice info 0002 -> 0022\n"), std::string::npos);
}

}  // namespace
