// A capture sent as one file: zeplod --one-file writes any image with its
// memory inside, and that file alone, in a folder of its own, replays the
// report the capture printed on DOS.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/image/image.h"
#include "platform/exit_codes.h"
#include "support/command_run.h"
#include "support/report_compare.h"

namespace {

// Has the zeplod command write a capture with its memory inside, then replay that written file and
// compare its output with the committed report. Each capture gets an emptied folder, so a leftover
// reference to a memory file beside the original would find nothing there. Loading the written
// image between the two runs checks its form as well as its output. Both tests skip when zeplod
// cannot be executed.
TEST(ReplayOneFile, EveryCaptureReplaysFromOneFile)
{
    if (access(zeplod_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no zeplod at " << zeplod_path();
    int captures = 0;
    for (const std::string& name : committed_captures()) {
        SCOPED_TRACE(name);
        ++captures;
        const std::string dir = ::testing::TempDir() + "one_file" + std::to_string(getpid());
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        const std::string one = dir + "/" + name + ".json";
        Outcome saved = zeplod("--machine '" + std::string(ZEPLOD_TEST_DATA) + "/captures/" + name +
                               ".json' --one-file '" + one + "'");
        ASSERT_EQ(saved.status, exit_ok) << saved.err;
        EXPECT_EQ(saved.out + saved.err, "");

        MachineImage image = load_image_file(one);
        // The default capture describes its memory as 3 pieces, so a single piece here shows that
        // they were merged on writing.
        ASSERT_EQ(image.memory.size(), 1u);
        EXPECT_EQ(image.memory[0].source, "data") << "names no file";

        Outcome replay = zeplod("--machine '" + one + "'");
        EXPECT_EQ(replay.status, exit_ok) << replay.err;
        EXPECT_SAME_REPORT(read_test_file("captures/" + name + ".report"), replay.out);
    }
    // An empty list of captures would pass the loop without a single check; this count makes it
    // fail.
    EXPECT_GE(captures, 4);
}

TEST(ReplayOneFile, AFileThatCannotBeWrittenIsSaid)
{
    if (access(zeplod_path().c_str(), X_OK) != 0)
        GTEST_SKIP() << "no zeplod at " << zeplod_path();
    Outcome o = zeplod("--machine '" + std::string(ZEPLOD_TEST_DATA) +
                       "/captures/dosbox-default.json' --one-file /nonexistent-folder/one.json");
    EXPECT_EQ(o.status, exit_bad_input);
    EXPECT_NE(o.err.find("/nonexistent-folder/one.json: cannot be written: "), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
}

}  // namespace
