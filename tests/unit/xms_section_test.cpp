// The XMS section line by line: the problem line for each error code, the
// A20 answer and its error form, the HMA probe's answers (and that it gives
// the HMA back), the title and its page number, the UMB lines and DOS = HIGH.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "host/sim/trace.h"
#include "summary_run.h"
#include "xms/umb_lines.h"
#include "xms/xms_section.h"

namespace {

// The labels are matched to the last space, so a change in the report's column padding makes
// find_line return -1, and the assertions on the index fail before an answer is compared.
const std::string a20_label = "       A20 = Line Enabled         -      ";
const std::string hma_label = "       HMA = Memory Available     -      ";

// The XMS section tests start from this image; a case then adds its own answers with answer_xms or
// passes a changed XmsSetup. UmbLines uses a plain ImageBuilder instead.
ImageBuilder xms_machine(const XmsSetup& xms = {})
{
    ImageBuilder b;
    b.with_bios_ext_memory(0).with_xms(xms);
    return b;
}

// Index of the first line that starts with `prefix`, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& prefix)
{
    // Comparing from position 0 is valid even for an empty line: a line shorter than the prefix is
    // clipped and simply doesn't match.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, prefix.size(), prefix) == 0)
            return static_cast<int>(i);
    // Callers must assert on the index before they use it, since -1 would become a huge subscript.
    return -1;
}

TEST(XmsSection, ProblemLineByErrorCode)
{
    struct Case {
        const char* name;
        uint8_t function;      // 08h query free, or 09h the probe block's allocation
        uint8_t code;          // BL of that call
        // Copied into SystemFacts before the section runs. The cases vary them for A0h alone,
        // whose wording depends on them.
        uint8_t enhanced, std_real;
        // Compared with the whole line, so the leading bell of 8Eh and 8Fh is part of the
        // expectation, as is its absence from the other texts.
        const char* problem;   // nullptr: no problem line
        bool a20_line;
        bool figures_zeroed;   // free total and largest block become 0
    };
    const Case cases[] = {
        {"80h not implemented", 0x08, 0x80, 0, 0, "   XMS Memory NOT Implemented", false, true},
        {"8Eh general error", 0x08, 0x8E, 0, 0, "\a   General XMS driver error", true, true},
        {"8Fh unrecoverable", 0x08, 0x8F, 0, 0, "\a   Unrecoverable XMS driver error", true, true},
        {"A0h without Windows", 0x08, 0xA0, 0, 0, "   All XMS Memory is allocated", true, false},
        // Enhanced mode wins when both Windows checks answered.
        {"A0h both Windows flags", 0x08, 0xA0, 1, 1, "   All XMS Memory is allocated by Windows 386/Enh", true, false},
        {"A0h Windows standard", 0x08, 0xA0, 0, 1, "   All XMS Memory is allocated by Windows Std/Real", true, false},
        {"A0h from the allocation", 0x09, 0xA0, 0, 0, "   All XMS Memory is allocated", true, false},
        {"A1h from the allocation", 0x09, 0xA1, 0, 0, "   All XMS Handles are already allocated", true, false},
        {"81h is not named", 0x08, 0x81, 0, 0, nullptr, true, false},
        {"no error", 0x08, 0x00, 0, 0, nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the 08h cases 88h returns zeros, so the figures 1234h and 5678h can come from 08h
        // alone. The case without an error still needs 88h to refuse, hence the 80h put in for a
        // code of 0. In the 09h cases 88h succeeds with the same two figures, and the later
        // allocation must not disturb them.
        ImageBuilder b = xms_machine();
        // A 3.0 driver asked with 88h first: the same refusal there, and
        // 08h's answer stands.
        if (c.function == 0x08)
            b.answer_xms(0x88, {}, {{"eax", 0}, {"edx", 0}, {"bl", c.code ? c.code : 0x80}})
                .answer_xms(0x08, {}, {{"ax", 0x1234}, {"dx", 0x5678}, {"bl", c.code}});
        else
            b.answer_xms(0x88, {}, {{"eax", 0x1234}, {"edx", 0x5678}, {"bl", 0x00}})
                .answer_xms(0x09, {}, {{"ax", 0x0000}, {"bl", c.code}});
        RunResult r = run_section(b, [&] {
            SystemFacts.windows_enhanced = c.enhanced;
            SystemFacts.windows_std_real = c.std_real;
            xms_section();
        });
        std::vector<std::string> lines = report_lines(r.output);
        ASSERT_GE(lines.size(), 4u);
        size_t next = 1;
        if (c.problem)
            EXPECT_EQ(lines[next++], c.problem);
        EXPECT_EQ(lines[next++], "");
        // Both outcomes are checked: after 80h some other line must stand here, so the A20 label
        // must not match.
        EXPECT_EQ(lines[next].compare(0, a20_label.size(), a20_label) == 0, c.a20_line) << lines[next];
        // DX carries the free total and AX the largest block, and the two differ so that a swap
        // would show.
        EXPECT_EQ(SystemFacts.xms_free_kb, c.figures_zeroed ? 0 : 0x5678);
        EXPECT_EQ(SystemFacts.xms_largest_kb, c.figures_zeroed ? 0 : 0x1234);
    }
}

TEST(XmsSection, A20AnswerOrItsError)
{
    struct Case { const char* name; uint16_t ax; uint8_t bl; const char* answer; };
    // The error test is on bit 7 of BL: 82h gives 130 and 80h gives 128 even with AX = 1, while
    // 7Fh leaves the answer to AX.
    const Case cases[] = {
        {"enabled", 0x0001, 0x00, "YES"},
        {"disabled", 0x0000, 0x00, " NO"},
        {"error 82h prints in decimal", 0x0000, 0x82, "\aError 130"},
        {"error code wins over AX", 0x0001, 0x80, "\aError 128"},
        {"BL below 80h is no error", 0x0001, 0x7F, "YES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b = xms_machine();
        b.answer_xms(0x07, {}, {{"ax", c.ax}, {"bl", c.bl}});
        std::vector<std::string> lines = report_lines(run_section(b, xms_section).output);
        int at = find_line(lines, a20_label);
        ASSERT_GE(at, 0);
        // The whole line is compared, so the space that pads " NO" to the width of "YES" and the
        // bell before an error count too.
        EXPECT_EQ(lines[at], a20_label + c.answer);
    }
}

TEST(XmsSection, HmaIsAskedForAndGivenBack)
{
    struct Case {
        const char* name;
        bool exists;
        uint16_t request_ax;
        uint8_t request_bl;
        // 1 means the HMA was given back; 0 is a refusal, which adds text to the availability line
        // and an empty line after it.
        uint16_t release_ax;
        const char* implemented;  // answer of "HMA = Implemented"
        const char* available;    // what follows the availability label
        bool extra_empty_line;
        size_t releases;          // calls of 02h
    };
    const Case cases[] = {
        {"absent", false, 0, 0, 1, " NO", "", false, 0},
        {"in use 91h", true, 0x0000, 0x91, 1, "YES", " NO", false, 0},
        {"VDISK 81h", true, 0x0000, 0x81, 1, "YES", " NO - Error VDISK Detected - ", false, 0},
        {"other code 90h", true, 0x0000, 0x90, 1, "YES", " NO\a  Unknown XMS Error", false, 0},
        // A code below 80h is not stored: the error stays 0, which is no known code.
        {"refused without a code", true, 0x0000, 0x05, 1, "YES", " NO\a  Unknown XMS Error", false, 0},
        {"granted and given back", true, 0x0001, 0x00, 1, "YES", "YES", false, 1},
        {"granted, not released", true, 0x0001, 0x00, 0, "YES", "YES Cannot Release HMA ", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmsSetup xms;
        xms.hma_exists = c.exists;
        ImageBuilder b = xms_machine(xms);
        // Both calls get an answer even where the HMA is absent, so the call counts below show
        // what the section chose to ask.
        b.answer_xms(0x01, {}, {{"ax", c.request_ax}, {"bl", c.request_bl}})
            .answer_xms(0x02, {}, {{"ax", c.release_ax}, {"bl", 0x00}});
        RunResult r = run_section(b, xms_section);
        std::vector<std::string> lines = report_lines(r.output);
        int at = find_line(lines, hma_label);
        // At least 1, not 0, because the line before this one is read next.
        ASSERT_GE(at, 1);
        EXPECT_EQ(lines[at - 1], "       HMA = Implemented          -      " + std::string(c.implemented));
        EXPECT_EQ(lines[at], hma_label + c.available);
        if (c.extra_empty_line)
            EXPECT_EQ(lines[at + 1], "");
        // The flag adds 0 or 1 to the index, so the UMB line must follow directly or after exactly
        // one empty line; any other extra line fails here.
        EXPECT_EQ(find_line(lines, "       UMB = Implemented"), at + 1 + c.extra_empty_line);

        std::vector<TraceEvent> requests = trace_calls(r.trace, CallKind::xms, 0x01);
        ASSERT_EQ(requests.size(), c.exists ? 1u : 0u);
        if (c.exists)
            EXPECT_EQ(requests[0].in.dx, 0xFFFF);  // the whole area, as an application asks
        // A refused request must not be followed by a release, and a release that fails is not
        // tried again.
        EXPECT_EQ(trace_calls(r.trace, CallKind::xms, 0x02).size(), c.releases);
    }
}

TEST(XmsSection, TitleAndPageNumber)
{
    // In paging the first flag turns page numbers on and the second says that the output goes into
    // a file.
    struct Case { const char* name; SectionPaging paging; std::vector<std::string> opening; };
    const std::string title = "   XMS Ver. 03.00 - Rev. 03.12 - XMM Control Vector 0CE0:0010";
    const Case cases[] = {
        {"paging into a file", {true, true}, {title + " - Page 1"}},
        {"/N into a file", {false, true}, {title}},
        {"/N on the console opens with an empty line", {false, false}, {"", title}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = report_lines(run_section(xms_machine({}), xms_section, c.paging).output);
        ASSERT_GE(lines.size(), c.opening.size());
        for (size_t i = 0; i < c.opening.size(); ++i)
            EXPECT_EQ(lines[i], c.opening[i]);
        EXPECT_EQ(PagerState.page_number, 2);  // raised whether shown or not
    }
}

// Drivers write their revision in packed BCD (HIMEM 3.95: 0395h) or in
// binary (JemmEx 3.29: 031Dh); a nibble past 9 tells the binary ones.
TEST(XmsSection, RevisionInBcdOrBinary)
{
    // 0395h has no nibble past 9 and shows as 95, though 95h in binary is 149. 031Dh has a D, so
    // 1Dh shows as 29. 01FFh shows that a binary part may take three digits.
    struct Case { uint16_t revision; const char* shown; };
    const Case cases[] = {
        {0x0395, "03.95"}, {0x0207, "02.07"}, {0x031D, "03.29"}, {0x035F, "03.95"}, {0x0A00, "10.00"}, {0x01FF, "01.255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        XmsSetup xms;
        xms.revision = c.revision;
        std::vector<std::string> lines = report_lines(run_section(xms_machine(xms), xms_section, {false, true}).output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], std::string("   XMS Ver. 03.00 - Rev. ") + c.shown + " - XMM Control Vector 0CE0:0010");
    }
}

TEST(XmsSection, DosHighOnlyForDosInTheHma)
{
    struct Case { uint8_t flags; const char* answer; };
    // 10h is needed for YES, and 08h cancels it: 18h has both bits and gives NO.
    const Case cases[] = {{0x10, "YES"}, {0x18, " NO"}, {0x08, " NO"}, {0x00, " NO"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::vector<std::string> lines = report_lines(run_section(xms_machine(), [&] {
            SystemFacts.dos_location_flags = c.flags;
            xms_section();
        }).output);
        // The size is unsigned, so with fewer than two lines the subtraction below would wrap.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "       DOS = HIGH                 -      " + std::string(c.answer));
        EXPECT_EQ(lines.back(), "");  // the section ends with an empty line
    }
}

TEST(UmbLines, OneLineOrThreeByInterface)
{
    // via_xms decides the Int 2Fh answer and link_ok the Int 21h answer; with present at 0 neither
    // line is printed.
    struct Case { const char* name; uint8_t present, via_xms, link_ok; const char* text; };
    const Case cases[] = {
        {"no UMBs", 0, 0, 0, "       UMB = Implemented          -       NO\r\n"},
        {"DOS link only", 1, 0, 1,
         "       UMB = Implemented          -      YES\r\n"
         "       UMB = Int 2Fh Functions    -       NO\r\n"
         "       UMB = Int 21h Functions    -      YES\r\n"},
        {"XMS answering 81h only", 1, 1, 0,
         "       UMB = Implemented          -      YES\r\n"
         "       UMB = Int 2Fh Functions    -      YES\r\n"
         "       UMB = Int 21h Functions    -       NO\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // umb_lines runs alone on facts set by hand, so the text depends on these three flags and
        // not on a driver's answers.
        RunResult r = run_section(ImageBuilder(), [&] {
            SystemFacts.umb_present = c.present;
            SystemFacts.umb_via_xms = c.via_xms;
            SystemFacts.umb_link_ok = c.link_ok;
            // Read inside the run, just before the call, so that the difference counts the lines
            // of umb_lines alone; the pager's count must agree with the lines printed.
            uint8_t before = PagerState.line_count;
            umb_lines();
            EXPECT_EQ(PagerState.line_count - before, c.present ? 3 : 1);
        });
        // The raw output is compared, so the CR LF ends are checked as well.
        EXPECT_EQ(r.output, c.text);
    }
}

} // namespace
