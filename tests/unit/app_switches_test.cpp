// The switch scan over the command tail and the help screen.
#include <gtest/gtest.h>
#include <string>
#include "app/switches.h"
#include "core/pager.h"
#include "core/records.h"
#include "host/sim/sim_run.h"
#include "support/command_run.h"
#include "support/image_builder.h"
#include "support/report_compare.h"

namespace {

// The own PSP's tail as DOS stores it: length, text, carriage return.
ImageBuilder with_tail(const std::string& tail)
{
    // The tail sits at 80h to FFh of the PSP, so the length byte, the text and the carriage return
    // fit only while the text has at most 126 characters.
    ImageBuilder b;
    // The length counts the text alone, without the carriage return: " /N" is stored as 3, the
    // three characters, then 0Dh.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(tail.size())};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    bytes.push_back(0x0D);
    b.with_bytes(b.psp(), 0x80, bytes);
    return b;
}

RunResult scan(const ImageBuilder& b)
{
    // The records outlive a run, since the tests read PagerState after it has returned. Without
    // the reset before the scan, a case would start with the switches of the case before it.
    return run_program(b.build(), [] {
        reset_records();
        parse_switches();
        machine_exit(0);
    });
}

TEST(Switches, PairsAreFoundAnywhereInEitherCase)
{
    struct Case {
        const char* tail;
        bool help, pausing, long_pages, no_conversion, programs;
    };
    // With an empty tail only pausing is true: /N clears it, while /L, /C and /P each set a flag.
    // In " //N" the first slash does not swallow the second, which still begins the pair /N.
    const Case cases[] = {
        {"", false, true, false, false, false},
        {" abc", false, true, false, false, false},
        {" /l /n", false, false, true, false, false},
        {" /L/N", false, false, true, false, false},   // no separator needed
        {" X/NY", false, false, false, false, false},  // inside a word
        {" /C /C", false, true, false, true, false},   // twice is once
        {" /", false, true, false, false, false},      // the last pair takes the CR
        {" /N /?", true, false, false, false, false},
        {" /h", true, true, false, false, false},
        {" //N", false, false, false, false, false},
        {" /p", false, true, false, false, true},
        {" /P/N", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        RunResult r = scan(with_tail(c.tail));
        // A help row is judged by its banner alone, so its other columns are not compared.
        if (c.help) {
            EXPECT_NE(r.output.find("ZEPLOD by Zorquil"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(r.output.empty());
        EXPECT_EQ(PagerState.pausing, c.pausing);
        EXPECT_EQ(PagerState.long_pages, c.long_pages);
        EXPECT_EQ(PagerState.no_conversion, c.no_conversion);
        EXPECT_EQ(PagerState.programs, c.programs);
    }
}

TEST(Switches, TailIsUpperCasedInPlace)
{
    // The braces are the neighbours to watch: { is 7Bh, one past z at 7Ah, so a letter range one
    // too wide would change it.
    ImageBuilder b = with_tail(" /l abc{z}");
    std::string tail;
    RunResult r = run_program(b.build(), [&tail] {
        reset_records();
        parse_switches();
        // Offset 81h skips the length byte, and the ten characters are read back inside the run,
        // from the simulated memory itself.
        for (uint16_t i = 0; i < 10; ++i)
            tail.push_back(static_cast<char>(machine_byte(machine_own_psp(), static_cast<uint16_t>(0x81 + i))));
        machine_exit(0);
    });
    EXPECT_EQ(tail, " /L ABC{Z}");
    EXPECT_EQ(r.memory_writes.size(), 5u);  // only the letters are written
}

TEST(Switches, OverlongTailIsNeverUpperCasedPastThePsp)
{
    // A length of FFh would carry the scan up to 17Fh, but the PSP ends at FFh, which leaves 7Fh
    // characters from 81h on. The two letters at 100h are bait: they would be written if the scan
    // trusted the length.
    ImageBuilder b;
    std::vector<uint8_t> bytes{0xFF};
    bytes.insert(bytes.end(), 0x7F, 'a');
    b.with_bytes(b.psp(), 0x80, bytes).with_bytes(b.psp(), 0x100, {'a', 'b'});
    RunResult r = scan(b);
    for (const MemoryWrite& w : r.memory_writes)
        EXPECT_LE(w.offset, 0xFF);
    EXPECT_EQ(r.memory_writes.size(), 0x7Fu);
}

// The help screen as DOS shows it: the DOSBox test's golden, whose lines end
// with CR LF on DOS, the last one without a line end.
std::string help_text()
{
    const std::string golden = slurp(std::string(ZEPLOD_TEST_DATA) + "/dosbox/help.golden");
    std::string text;
    for (char c : golden) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    // Cuts the last CR LF, so the golden has to end with a line feed: "a\nb\n" becomes "a\r\nb".
    return text.substr(0, text.size() - 2);
}

TEST(Help, EndsWithoutLineEndOutsideWindows)
{
    RunResult r = scan(with_tail(" /?"));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_SAME_REPORT(help_text(), r.output);
    for (const TraceEvent& e : r.trace)
        EXPECT_NE(e.kind, TraceKind::device_info);  // the console mode is never touched
}

TEST(Help, UnderWindowsWaitsForAKey)
{
    struct Case {
        const char* name;
        RegList in, out;
    };
    // INT 2Fh AX=1600h finds enhanced mode by the version in AL, and AX=4680h finds the other
    // modes by a zero in AX.
    const Case cases[] = {
        {"enhanced mode", {{"ax", 0x1600}}, {{"al", 0x03}}},
        {"standard or real mode", {{"ax", 0x4680}}, {{"ax", 0x0000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b = with_tail(" /H");
        b.answer_int(0x2F, c.in, c.out).with_keys({0x0D});
        RunResult r = scan(b);
        EXPECT_EQ(r.exit_code, 0);
        // The help leaves its last line open, so the first CR LF only ends that line and no empty
        // line comes before the prompt.
        EXPECT_SAME_REPORT(help_text() + "\r\nPress any key to return to Windows...\r\n", r.output);
    }
}

} // namespace
