// The captures of DOSBox machines in tests/captures, replayed on the simulated
// machine: each prints the bytes ZEPCAP.EXE printed on DOS, its calls answer
// the replay one by one in order, and one turned to the console takes keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sim/sim_run.h"
#include "platform/exit_codes.h"
#include "support/report_compare.h"

namespace {

const char remake_hint[] =
    "The committed reports are what ZEPCAP.EXE printed in DOSBox. If the report changed on purpose, "
    "remake the captures: bash scripts/capture.sh --remake";

std::string capture_json(const std::string& name)
{
    return std::string(ZEPLOD_TEST_DATA) + "/captures/" + name + ".json";
}

// The AH=07h reads of a run: one per key the report waited for.
size_t key_reads(const RunResult& r)
{
    size_t n = 0;
    for (const TraceEvent& e : trace_calls(r.trace, CallKind::interrupt, 0x21))
        n += e.in.ah == 0x07;
    return n;
}

TEST(ReplayCaptures, EachPrintsTheReportDosPrinted)
{
    const std::vector<std::string> names = committed_captures();
    ASSERT_GE(names.size(), 4u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // No switches: the capture's own command tail stays in its PSP.
        RunResult r = run_image_file(capture_json(name));
        EXPECT_EQ(r.exit_code, exit_ok) << r.stop_message;
        EXPECT_TRUE(same_report(read_test_file("captures/" + name + ".report"), r.output)) << remake_hint;
    }
}

// A capture holds every call the run made, in order, with every register
// the program set: replayed, entry n answers the n-th call that the machine
// does not serve itself, and no call is left unanswered.
TEST(ReplayCaptures, EveryRecordedCallAnswersOnceInOrder)
{
    for (const std::string& name : committed_captures()) {
        SCOPED_TRACE(name);
        MachineImage image = load_image_file(capture_json(name));
        RunResult r = run_image(image);
        std::vector<int> answered, expected;
        for (const TraceEvent& e : r.trace)
            if (e.kind == TraceKind::call && e.answered_by != Answerer::machine)
                answered.push_back(e.answered_by == Answerer::image ? e.entry : -1);
        for (size_t i = 0; i < image.calls.size(); ++i)
            expected.push_back(static_cast<int>(i));
        EXPECT_EQ(answered, expected) << remake_hint;
    }
}

// The default machine's capture as if its standard output had been the
// console: the report pauses at each screenful and at the end, and the
// image's keys answer the prompts in order. Keys typed ahead are drained,
// never taken as an answer.
TEST(ReplayCaptures, ConsoleCaptureTakesTheImagesKeys)
{
    MachineImage image = load_image_file(capture_json("dosbox-default"));
    image.device_info = console_device_info;
    image.typed_ahead = {'x', 'y'};
    image.typed = {0x00, 0x3B};  // F1: an extended key is two reads
    image.typed.insert(image.typed.end(), 40, '\r');
    RunResult all = run_image(image);
    ASSERT_EQ(all.exit_code, exit_ok) << all.stop_message;
    const size_t reads = key_reads(all);
    ASSERT_GE(reads, 3u) << visible_bytes(all.output);
    EXPECT_EQ(all.output.find('\f'), std::string::npos) << "no page padding on the console";
    // Every prompt overwrites itself with blanks and a carriage return.
    size_t prompts = 0;
    for (size_t at = all.output.find(" - More - "); at != std::string::npos; at = all.output.find(" - More - ", at + 1))
        ++prompts;
    EXPECT_EQ(prompts + 1, reads - 1) << "a key for each More prompt and the closing one: " << visible_bytes(all.output);

    struct Case {
        const char* name;
        size_t keys_given;  // of the key list above
        int exit_code;
    };
    const Case cases[] = {
        {"exactly the keys the prompts take", reads, exit_ok},
        {"one key short at the closing prompt", reads - 1, exit_keys_ran_out},
        {"no key at all", 0, exit_keys_ran_out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage cut = image;
        cut.typed.resize(c.keys_given);
        RunResult r = run_image(cut);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.stop_message;
        if (c.exit_code == exit_ok)
            EXPECT_SAME_REPORT(all.output, r.output);
        else
            EXPECT_NE(r.stop_message.find("keys.typed"), std::string::npos) << r.stop_message;
    }
}

}  // namespace
