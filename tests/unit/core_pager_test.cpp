// The pager: page geometry from the BIOS data area, the device mode of
// standard output, and page breaks on the console and redirected.
#include <gtest/gtest.h>
#include <string>
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "host/sim/sim_run.h"
#include "support/image_builder.h"
#include "support/machines.h"
#include "support/report_compare.h"

namespace {

TEST(PageGeometry, FromTheBiosRowsOrTheVideoBufferSize)
{
    struct Case {
        const char* name;
        uint16_t columns;
        uint8_t rows_minus_one;
        uint16_t regen_bytes;
        uint16_t page_length;
    };
    const Case cases[] = {
        {"25-row screen", 80, 24, 4096, 24},
        {"43-row screen", 80, 42, 8192, 42},
        {"50-row screen", 80, 49, 8192, 49},
        {"row byte 0: 4096 div 160 - 1", 80, 0, 4096, 24},
        {"row byte 51: 43 rows from the buffer", 80, 51, 43 * 160, 42},
        {"fallback of 60 rows gives 59", 80, 0, 60 * 160, 59},
        {"fallback of 61 rows is out of range", 80, 0, 61 * 160, 24},
        {"fallback of 0 rows (-1) becomes 24", 80, 0, 0, 24},
        {"no columns: nothing to divide by", 0, 0, 4096, 24},
        {"2 * columns taken modulo 65536", 0x8000, 0, 4096, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.with_screen(c.columns, c.rows_minus_one, c.regen_bytes);
        run_program(b.build(), [] {
            compute_page_geometry();
            machine_exit(0);
        });
        EXPECT_EQ(PagerState.page_length, c.page_length);
        EXPECT_EQ(PagerState.screen_columns, c.columns);
    }
}

// The first line (the page header) is written after setup_output; the mode
// set and given back shows in the trace.
TEST(SetupOutput, DecidesRedirectionAndSetsRawModeForTheRun)
{
    struct Case {
        const char* name;
        uint16_t device_info;
        bool redirected;
    };
    const Case cases[] = {
        {"console", 0x00D3, false},
        {"file (bit 7 clear)", 0x0042, true},
        {"printer (bit 1 clear)", 0x00A0, true},
        {"null device", 0x0084, true},
        {"console input only", 0x0081, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.with_device_info(c.device_info);
        RunOptions o;
        o.switches = {"/N"};
        RunResult r = run_image(b.build(), o);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(PagerState.redirected, c.redirected);
        EXPECT_EQ(PagerState.stdout_info, c.device_info & 0xFF);
        std::vector<uint16_t> set;
        for (const TraceEvent& e : r.trace)
            if (e.kind == TraceKind::device_info)
                set.push_back(e.new_info);
        ASSERT_EQ(set.size(), 2u);
        EXPECT_EQ(set[0], (c.device_info | 0x20) & 0xFF);
        EXPECT_EQ(set[1], c.device_info & 0xFF);
        EXPECT_EQ(r.device_info, c.device_info);
    }
}

TEST(SetupOutput, LongPagesGiveFiftyFiveLinesWhateverTheScreen)
{
    ImageBuilder b;
    b.with_screen(80, 42, 8192).with_device_info(0x0042);
    RunOptions o;
    o.switches = {"/L"};
    run_image(b.build(), o);
    EXPECT_EQ(PagerState.page_length, 55);
}

RunResult break_page(ImageBuilder& b, const char* title, uint8_t line_count)
{
    std::string t = title;
    return run_program(b.build(), [t, line_count] {
        PagerState = PagerStateRecord{};
        compute_page_geometry();
        setup_output();
        PagerState.line_count = line_count;
        page_break(t.c_str());
        out_flush();
        machine_exit(0);
    });
}

TEST(PageBreak, ConsolePromptIsErasedWithScreenColumnsModulo256Blanks)
{
    struct Case {
        const char* name;
        uint16_t columns;
        uint8_t blanks;
    };
    const Case cases[] = {
        {"80 columns", 80, 80},
        {"132 columns", 132, 132},
        {"300 columns", 300, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.with_screen(c.columns, 24, 4096).with_keys({0x0D});
        RunResult r = break_page(b, "Title", 10);
        EXPECT_SAME_REPORT("\r - More - Title\r" + std::string(c.blanks, ' ') + "\r", r.output);
        EXPECT_EQ(PagerState.line_count, 1);
    }
}

TEST(PageBreak, KeysTypedAheadDoNotAnswerThePrompt)
{
    ImageBuilder b;
    b.with_typed_ahead({'a', 'b'}).with_keys({0x00, 0x3B});  // F1: an extended key
    RunResult r = break_page(b, "", 10);
    std::vector<TraceEvent> waits;
    int drained = 0;
    for (const TraceEvent& e : trace_calls(r.trace, CallKind::interrupt, 0x21)) {
        if (e.in.ah == 0x06 && !(e.out.flags & zero_flag))
            ++drained;
        if (e.in.ah == 0x07)
            waits.push_back(e);
    }
    EXPECT_EQ(drained, 2);
    ASSERT_EQ(waits.size(), 2u);  // the extended key's zero asks for its second code
    EXPECT_EQ(waits[1].out.al, 0x3B);
}

TEST(PageBreak, TitleIsCutToEightyCharacters)
{
    ImageBuilder b;
    b.with_keys({0x0D});
    std::string title(100, 'T');
    RunResult r = break_page(b, title.c_str(), 10);
    EXPECT_SAME_REPORT("\r - More - " + std::string(80, 'T') + "\r" + std::string(80, ' ') + "\r", r.output);
}

TEST(PageBreak, RedirectedPagePaddedToItsLengthThenFormFeed)
{
    ImageBuilder b;
    b.with_device_info(0x0042);  // a file
    RunResult r = break_page(b, "not shown", 20);
    // Lines 20 to 24 are padded, then the form feed ends the page.
    std::string expected;
    for (int i = 20; i <= 24; ++i)
        expected += "\r\n";
    expected += "\r\f\r\n";
    EXPECT_SAME_REPORT(expected, r.output);
    EXPECT_EQ(PagerState.line_count, 1);
}

TEST(PageBreak, PaddingLoopEndsWhenTheLineCountHasWrapped)
{
    ImageBuilder b;
    b.with_device_info(0x0042);
    RunResult r = break_page(b, "", 200);  // past the page: only the form feed
    EXPECT_SAME_REPORT("\r\f\r\n", r.output);
}

// Esc and Ctrl-C at a prompt end the run there: the prompt's line is ended,
// the console mode given back, exit code 0. Other keys, extended ones
// included (even those whose second code is 1Bh or 03h), answer the prompt
// as before.
TEST(PromptKeys, EscAndCtrlCEndTheRunAtAnyPrompt)
{
    ImageBuilder machine = upper_memory_machine(false);
    const std::vector<uint8_t> enough(40, 0x0D);
    machine.with_keys(enough);
    const RunResult full = run_image(machine.build());
    ASSERT_EQ(full.exit_code, 0);
    // Where each prompt's text ends: the carriage return that starts erasing it.
    std::vector<size_t> prompt_ends;
    for (size_t at = 0; (at = full.output.find(" - ", at)) != std::string::npos; ++at) {
        if (full.output.compare(at, 10, " - More - ") == 0 || full.output.compare(at, 9, " - Press ") == 0)
            prompt_ends.push_back(full.output.find('\r', at));
    }
    ASSERT_GE(prompt_ends.size(), 3u);
    const size_t closing = prompt_ends.size() - 1;

    struct Case {
        const char* name;
        size_t answered;  // prompts answered with Enter first
        std::vector<uint8_t> key;
        bool ends;
    };
    const Case cases[] = {
        {"Esc at the first prompt", 0, {0x1B}, true},
        {"Ctrl-C at the first prompt", 0, {0x03}, true},
        {"Esc at a section's prompt", 1, {0x1B}, true},
        {"Ctrl-C at the closing prompt", closing, {0x03}, true},
        {"Q turns the page", 0, {'q'}, false},
        {"F1 (an extended key) turns the page", 0, {0x00, 0x3B}, false},
        {"Alt-] (00 1B, not Esc) turns the page", 0, {0x00, 0x1B}, false},
        {"Ctrl-2 (00 03, not Ctrl-C) at the closing prompt", closing, {0x00, 0x03}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> keys(c.answered, 0x0D);
        keys.insert(keys.end(), c.key.begin(), c.key.end());
        keys.insert(keys.end(), enough.begin(), enough.end());
        ImageBuilder b = upper_memory_machine(false);
        b.with_keys(keys);
        RunResult r = run_image(b.build());
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.device_info, 0x00D3);
        int mode_sets = 0;
        for (const TraceEvent& e : r.trace)
            mode_sets += e.kind == TraceKind::device_info;
        EXPECT_EQ(mode_sets, 2);  // raw for the run, then given back, as after a full run
        if (c.ends)
            EXPECT_SAME_REPORT(full.output.substr(0, prompt_ends[c.answered]) + "\r\n", r.output);
        else
            EXPECT_SAME_REPORT(full.output, r.output);
    }
}

// The help's Windows prompt ends the run either way, and the help never
// touches the console mode, not even when Esc leaves it.
TEST(PromptKeys, EscAtTheHelpsWindowsPromptLeavesTheModeAlone)
{
    ImageBuilder b;
    b.with_bytes(b.psp(), 0x80, {3, ' ', '/', '?', 0x0D});
    b.answer_int(0x2F, {{"ax", 0x1600}}, {{"al", 0x03}}).with_keys({0x1B});
    RunResult r = run_image(b.build());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.output.find("Press any key to return to Windows...\r\n"), std::string::npos);
    for (const TraceEvent& e : r.trace)
        EXPECT_NE(e.kind, TraceKind::device_info);
}

}  // namespace
