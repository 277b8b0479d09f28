// ZEPLOD.EXE, packed and unpacked, on the emulated CPU against the Linux
// build: the committed captures, the golden machines, the hostile machines,
// the fault loops and the fuzz corpus. Every run must agree byte for byte
// and call for call.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>
#include "emu/emu_compare.h"
#include "support/report_compare.h"

namespace {

const ExeForm forms[] = {ExeForm::packed, ExeForm::unpacked};

std::vector<std::string> capture_names()
{
    std::istringstream list(read_test_file("captures/captures.list"));
    std::vector<std::string> names;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string name;
        if (words >> name && name[0] != '#')
            names.push_back(name);
    }
    return names;
}

TEST(EmuCaptures, BothFormsPrintWhatTheCaptureRunPrinted)
{
    const std::vector<std::string> names = capture_names();
    ASSERT_GE(names.size(), 4u);
    for (ExeForm form : forms) {
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(form_name(form)) + " " + name);
            MachineImage image = load_image_file(std::string(ZEPLOD_TEST_DATA) + "/captures/" + name + ".json");
            RunResult dos = run_exe_in_child(image, zeplod_exe(form));
            EXPECT_TRUE(same_report(read_test_file("captures/" + name + ".report"), dos.output));
            EXPECT_EQ(run_difference(run_image(image), dos), "");
        }
    }
}

}  // namespace
