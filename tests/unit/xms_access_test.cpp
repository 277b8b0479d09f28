// The XMS wrappers against a simulated driver: the registers each passes,
// the fields each stores, and the probe block that is always given back.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/records.h"
#include "host/sim/sim_run.h"
#include "probe/detect.h"
#include "support/image_builder.h"
#include "xms/xms_access.h"

namespace {

// Runs the XMS wrappers on a simulated machine and checks two results of each run: the driver
// calls in the trace, with their order and registers, and the fields left in SystemFacts. run_xms
// clears that record, detects the driver and runs the test's steps; xms_calls and xms_functions
// then pick the driver calls out of the trace. SystemFacts is global and outlives the run, so the
// checks after run_xms read what the last step stored. The case tables script the driver's answer
// per function number, and each case gets a run of its own.
const XmsSetup driver{};

// Runs `steps` with SystemFacts cleared and, when the image has a driver,
// found through INT 2Fh as the probe finds it.
RunResult run_xms(const ImageBuilder& image, const std::function<void()>& steps)
{
    return run_program(image.build(), [&] {
        // Cleared before the detection, which needs to leave its findings in the record, and so
        // that nothing from an earlier case carries over. The version stays 0 until
        // xms_get_version or the test itself sets it.
        SystemFacts = SystemFactsRecord{};
        xms_detect();
        steps();
        machine_exit(0);
    });
}

std::vector<TraceEvent> xms_calls(const RunResult& run)
{
    // The trace also holds the interrupts, such as the detection's INT 2Fh, so both the event kind
    // and the call kind are tested.
    std::vector<TraceEvent> calls;
    for (const TraceEvent& e : run.trace)
        if (e.kind == TraceKind::call && e.call_kind == CallKind::xms)
            calls.push_back(e);
    return calls;
}

// Function numbers in call order: comparing the whole list catches a missing, extra or misplaced
// call at once.
std::vector<uint8_t> xms_functions(const RunResult& run)
{
    std::vector<uint8_t> f;
    for (const TraceEvent& e : xms_calls(run))
        f.push_back(e.number);
    return f;
}

TEST(XmsAccess, EveryCallGoesToTheEntryPointWithAlZero)
{
    RunResult run = run_xms(ImageBuilder().with_xms(driver), [] {
        xms_umb_answered();
        xms_get_version();
        xms_query_free();
        xms_query_a20();
        xms_request_hma(0xFFFF);
        xms_release_hma();
    });
    // ASSERT, because the checks below index calls 0 and 7. xms_query_free makes four of the nine
    // calls, 88h to 0Ah; it starts with 88h because xms_get_version has stored the version before
    // it.
    ASSERT_EQ(xms_functions(run),
              (std::vector<uint8_t>{0x10, 0x00, 0x88, 0x09, 0x0E, 0x0A, 0x07, 0x01, 0x02}));
    for (const TraceEvent& e : xms_calls(run)) {
        SCOPED_TRACE(e.number);
        EXPECT_EQ(e.in.al, 0);
        EXPECT_EQ(e.xms_entry.segment, driver.entry.segment);
        EXPECT_EQ(e.xms_entry.offset, driver.entry.offset);
    }
    EXPECT_EQ(xms_calls(run)[0].in.dx, 0xFFFF);  // more paragraphs than upper memory holds
    EXPECT_EQ(xms_calls(run)[7].in.dx, 0xFFFF);  // the HMA size an application asks for
    EXPECT_EQ(SystemFacts.xms_version, driver.version);
    EXPECT_EQ(SystemFacts.xms_revision, driver.revision);
    EXPECT_EQ(SystemFacts.hma_exists, 1);
}

TEST(XmsAccess, WithoutDriverNothingIsCalled)
{
    // A copy taken halfway: the two calls after it change the same fields, so the final record
    // cannot show what the UMB readings left.
    SystemFactsRecord after_umb{};
    RunResult run = run_xms(ImageBuilder(), [&] {
        // Nonzero values are planted so that a field that is cleared can be told from one that is
        // left alone.
        SystemFacts.xms_result = 1;
        SystemFacts.xms_free_handles = 7;
        SystemFacts.xms_largest_kb = 9;
        SystemFacts.hma_exists = 1;
        SystemFacts.xms_version = 0x0300;
        EXPECT_FALSE(xms_umb_answered());
        EXPECT_FALSE(xms_umb_reported());
        after_umb = SystemFacts;
        xms_get_version();
        xms_query_free();
    });
    EXPECT_TRUE(xms_calls(run).empty());
    EXPECT_EQ(after_umb.xms_result, 1);  // the UMB readings change nothing
    EXPECT_EQ(after_umb.xms_error, 0);
    EXPECT_EQ(SystemFacts.xms_result, 0);
    EXPECT_EQ(SystemFacts.xms_error, 0x80);
    // xms_query_free gives up before it stores anything here, so the planted 7 and 9 survive,
    // while the version fields and hma_exists go to 0.
    EXPECT_EQ(SystemFacts.xms_free_handles, 7);
    EXPECT_EQ(SystemFacts.xms_largest_kb, 9);
    EXPECT_EQ(SystemFacts.hma_exists, 0);
    EXPECT_EQ(SystemFacts.xms_version, 0);
    EXPECT_EQ(SystemFacts.xms_revision, 0);
}

// Past 64 MB only function 88h of a 3.0 driver counts (EAX largest, EDX
// free, in KB); 08h's words stand for a 2.0 driver or when 88h is refused,
// and whatever 08h leaves in the upper halves is not looked at.
TEST(XmsAccess, QueryFreeCountsPast64MbWithFunction88h)
{
    struct Case {
        const char* name;
        uint16_t version;
        RegList answer_88, answer_08;
        std::vector<uint8_t> functions;
        uint32_t free_kb, largest_kb;
        uint8_t error;
    };
    // Largest comes before free, as in EAX and EDX; swapping them would go unnoticed here, since
    // each case passes equal figures.
    auto any_free = [](uint32_t largest, uint32_t free, uint8_t bl) {
        return RegList{{"eax", largest}, {"edx", free}, {"ecx", 0x0FFDFFFF}, {"bl", bl}};
    };
    // AX = 0500h is 1280 KB largest and DX = FFFFh is 65535 KB free; 1234h and 5678h are the stray
    // upper halves.
    const RegList words{{"eax", 0x12340500}, {"edx", 0x5678FFFF}, {"bl", 0}};
    // With A0h, 88h still falls back to 08h; the same code from 08h then ends the query before a
    // block is allocated.
    const RegList none_free{{"ax", 0}, {"dx", 0}, {"bl", 0xA0}};
    const std::vector<uint8_t> with_88{0x88, 0x09, 0x0E, 0x0A}, with_both{0x88, 0x08, 0x09, 0x0E, 0x0A};
    const Case cases[] = {
        {"JemmEx, 256 MB", 0x0300, any_free(260614, 260614, 0), words, with_88, 260614, 260614, 0},
        {"88h refused: 08h's words", 0x0300, any_free(0, 0, 0x80), words, with_both, 0xFFFF, 0x0500, 0},
        {"2.0: 08h only", 0x0200, any_free(260614, 260614, 0), words, {8, 9, 14, 10}, 0xFFFF, 0x0500, 0},
        {"A0h on both: no block", 0x0300, any_free(0, 0, 0xA0), none_free, {0x88, 0x08}, 0, 0, 0xA0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        image.with_xms(driver).answer_xms(0x88, {}, c.answer_88).answer_xms(0x08, {}, c.answer_08);
        RunResult run = run_xms(image, [&] {
            // Set by hand, since xms_get_version is not called: this value decides whether 88h is
            // tried.
            SystemFacts.xms_version = c.version;
            xms_query_free();
        });
        EXPECT_EQ(xms_functions(run), c.functions);
        EXPECT_EQ(SystemFacts.xms_free_kb, c.free_kb);
        EXPECT_EQ(SystemFacts.xms_largest_kb, c.largest_kb);
        // xms_result has 16 bits: 260614 KB is 3FA06h, so it keeps FA06h, or 64006. The full
        // figure is in xms_free_kb only.
        EXPECT_EQ(SystemFacts.xms_result, static_cast<uint16_t>(c.free_kb));
        EXPECT_EQ(SystemFacts.xms_error, c.error);
    }
}

TEST(XmsAccess, QueryFreeAlwaysFreesTheProbeBlock)
{
    // A distinctive handle, so that finding it in DX later proves it was passed on from 09h's
    // answer.
    constexpr uint16_t handle = 0x4A10;
    struct Case {
        const char* name;
        RegList answer_08, answer_09, answer_0e, answer_0a;
        std::vector<uint8_t> functions;
        uint8_t error;
        uint16_t free_handles;
    };
    const RegList freed{{"ax", 1}};
    const Case cases[] = {
        // stray BL values below 80h on success do not count as errors; 0Eh
        // counted 12 free handles with the probe block's, 13 once it is freed
        {"all succeed", {{"ax", 500}, {"dx", 900}, {"bl", 0x05}}, {{"ax", 1}, {"dx", handle}, {"bl", 0x07}},
         {{"ax", 1}, {"bl", 12}, {"bh", 3}, {"dx", 1}}, freed, {0x08, 0x09, 0x0E, 0x0A}, 0x00, 13},
        // 255 free with the probe block's held: 256 once it is freed, past a byte
        {"255 and the probe block's", {{"ax", 500}, {"dx", 900}, {"bl", 0}}, {{"ax", 1}, {"dx", handle}},
         {{"ax", 1}, {"bl", 0xFF}, {"dx", 1}}, freed, {0x08, 0x09, 0x0E, 0x0A}, 0x00, 256},
        {"the block is not given back: its handle stays in use",
         {{"ax", 500}, {"dx", 900}, {"bl", 0}}, {{"ax", 1}, {"dx", handle}},
         {{"ax", 1}, {"bl", 12}, {"dx", 1}}, {{"ax", 0}, {"bl", 0xA2}}, {0x08, 0x09, 0x0E, 0x0A}, 0x00, 12},
        // nothing is allocated and the handle count is not touched
        {"08h fails", {{"ax", 500}, {"dx", 900}, {"bl", 0xA0}}, {{"ax", 1}, {"dx", handle}}, {{"ax", 1}}, freed,
         {0x08}, 0xA0, 0x5555},
        {"allocation refused", {{"ax", 500}, {"dx", 900}, {"bl", 0}}, {{"ax", 0}, {"bl", 0xA1}}, {{"ax", 1}},
         freed, {0x08, 0x09}, 0xA1, 0},
        {"handle information refused", {{"ax", 500}, {"dx", 900}, {"bl", 0}}, {{"ax", 1}, {"dx", handle}},
         {{"ax", 0}, {"bl", 0xA2}, {"dx", 1}}, freed, {0x08, 0x09, 0x0E, 0x0A}, 0xA2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        image.with_xms(driver).answer_xms(0x08, {}, c.answer_08).answer_xms(0x09, {}, c.answer_09)
            .answer_xms(0x0E, {}, c.answer_0e).answer_xms(0x0A, {}, c.answer_0a);
        RunResult run = run_xms(image, [] {
            // A marker that shows whether the count was written: it survives when 08h fails, but
            // becomes 0 when the allocation or the handle information is refused.
            SystemFacts.xms_free_handles = 0x5555;
            xms_query_free();
        });
        EXPECT_EQ(xms_functions(run), c.functions);
        // The sizes hold in every case: they are stored even when 08h reports A0h, and the later
        // calls do not overwrite them.
        EXPECT_EQ(SystemFacts.xms_result, 900);
        EXPECT_EQ(SystemFacts.xms_largest_kb, 500);
        // A refused 0Eh leaves its A2h here even though the release after it succeeds, whereas A2h
        // from the release itself is not recorded.
        EXPECT_EQ(SystemFacts.xms_error, c.error);
        EXPECT_EQ(SystemFacts.xms_free_handles, c.free_handles);
        std::vector<TraceEvent> calls = xms_calls(run);
        // The version is 0 in these runs, so 08h is call 0 and 09h call 1; when 08h fails there is
        // no second call.
        if (calls.size() > 1)
            EXPECT_EQ(calls[1].in.dx, 1);  // a one-kilobyte block
        // 0Eh answers with DX = 1, the block's size, so the handle has to be loaded again for 0Ah;
        // otherwise the release would name handle 1.
        for (size_t i = 2; i < calls.size(); ++i)
            EXPECT_EQ(calls[i].in.dx, handle);
    }
}

TEST(XmsAccess, HmaAndA20KeepTheErrorCodeAsTheDriverDefinesIt)
{
    enum Call { request, release, a20 };
    struct Case {
        const char* name;
        Call call;
        RegList answer;
        uint16_t result;
        uint8_t error;
    };
    const Case cases[] = {
        {"HMA in use", request, {{"ax", 0}, {"bl", 0x91}}, 0, 0x91},
        // BL below 80h is no error code: the 0 of a ready driver stays
        {"HMA refused, BL not a code", request, {{"ax", 0}, {"bl", 0x05}}, 0, 0},
        {"HMA granted", request, {{"ax", 1}, {"bl", 0x33}}, 1, 0},
        {"release refused", release, {{"ax", 0}, {"bl", 0x93}}, 0, 0x93},
        // 07h keeps BL whatever it holds
        {"A20 enabled, BL stray", a20, {{"ax", 1}, {"bl", 0x80}}, 1, 0x80},
        {"A20 disabled", a20, {{"ax", 0}, {"bl", 0x00}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        // The same number scripts the answer and is the one call expected in the trace.
        const uint8_t function = c.call == request ? 0x01 : c.call == release ? 0x02 : 0x07;
        image.with_xms(driver).answer_xms(function, {}, c.answer);
        RunResult run = run_xms(image, [&] {
            SystemFacts.xms_error = 0x44;  // xms_ready clears it first
            if (c.call == request)
                xms_request_hma(0xFFFF);
            else if (c.call == release)
                xms_release_hma();
            else
                xms_query_a20();
        });
        EXPECT_EQ(xms_functions(run), std::vector<uint8_t>{function});
        EXPECT_EQ(SystemFacts.xms_result, c.result);
        // For 07h, AX = 0 can mean a disabled A20 line as well as a failure, so only BL tells them
        // apart and it is stored unfiltered: 80h stays even with AX = 1. A request drops 05h and
        // 33h but keeps 91h.
        EXPECT_EQ(SystemFacts.xms_error, c.error);
    }
}

// Two readings of one refusal: 80h alone counts as no answer, while reported also needs a UMB
// code. So 81h is answered but not reported, and AEh, B0h and B1h are both.
TEST(XmsAccess, UmbReadingsByTheDriversAnswer)
{
    struct Case {
        const char* name;
        uint8_t umb_error;
        bool answered, reported;
    };
    const Case cases[] = {
        {"only a smaller UMB", 0xB0, true, true},
        {"no UMB free", 0xB1, true, true},
        {"lowest UMB code", 0xAE, true, true},
        {"VDISK, not a UMB code", 0x81, true, false},
        {"not implemented", 0x80, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmsSetup setup;
        // The code with which the simulated driver refuses function 10h.
        setup.umb_error = c.umb_error;
        bool answered = false, reported = false;
        RunResult run = run_xms(ImageBuilder().with_xms(setup), [&] {
            answered = xms_umb_answered();
            reported = xms_umb_reported();
        });
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(SystemFacts.xms_error, c.umb_error);
        // Neither reading reuses the other's result, so xms_error holds the code of the second
        // request.
        EXPECT_EQ(xms_functions(run), (std::vector<uint8_t>{0x10, 0x10}));  // a request each
    }
}

}  // namespace
