// The EMS section: the status layouts by driver version, the error line of a
// failing call, the handle rows and their name column, the Free line and the
// page breaks inside a long handle list.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "ems/ems_section.h"
#include "host/sim/trace.h"
#include "summary_run.h"

namespace {

// The tests find the start of the handle list by comparing whole lines with this text, so its
// spacing must match the report's to the blank.
const std::string handle_header = "         Handle   Pages  Page Size-<<KB>>-Memory       Name";
const std::string closing_rule = "         ----------------------------------------";

ImageBuilder ems_machine(const EmsSetup& ems)
{
    ImageBuilder b;
    b.with_ems(ems);
    return b;
}

// The limit of 64 handles differs from 255, the value the section starts from, so the printed
// number shows whether the driver's answer to AX=5402h was used.
EmsSetup ems_version(uint8_t version)
{
    EmsSetup ems;
    ems.version = version;
    ems.max_handles = 64;
    return ems;
}

// The INT 67h functions the section asked, in order (AH, and AL for the
// subfunction calls), leaving out the probe's page frame call.
std::vector<uint16_t> ems_functions(const RunResult& r)
{
    std::vector<uint16_t> f;
    for (const TraceEvent& e : trace_calls(r.trace, CallKind::interrupt, 0x67))
        if (e.in.ah != 0x41)
            f.push_back(e.in.ah == 0x52 || e.in.ah == 0x53 || e.in.ah == 0x54 || e.in.ah == 0x59 ? e.in.ax
                                                                                                 : e.in.ah);
    return f;
}

TEST(EmsSection, StatusLayoutByVersion)
{
    struct Case {
        const char* name;
        // The setup describes the whole driver; tweak then replaces the answer to a single call,
        // so a case differs from a plain driver in one point only.
        EmsSetup ems;
        void (*tweak)(ImageBuilder&);
        std::vector<std::string> status;  // the lines before the handle list
        std::vector<uint16_t> functions;
    };
    const std::vector<uint16_t> v3 = {0x46, 0x42, 0x4D};
    // AH=42h is asked of a 4.0 driver too, although its counts are then replaced by those of
    // 5901h. The closing 5300h asks for the name of the one handle in the default setup, a call
    // 3.x drivers do not get.
    const std::vector<uint16_t> v4 = {0x46, 0x42, 0x5202, 0x5900, 0x5901, 0x5402, 0x4D, 0x5300};
    auto none = [](ImageBuilder&) {};
    const Case cases[] = {
        // 3.x: no 4.0 calls, so Max Handles keeps its start value 255.
        {"3.2 single line", ems_version(0x32), none,
         {"EMS Ver. 3.2 - Page Frame Seg E000 - EMS Size 4096k - Max Handles 255"}, v3},
        // 4.0 takes its counts from the raw page call, not from 42h.
        {"4.0 single line, raw counts", ems_version(0x40),
         [](ImageBuilder& b) { b.answer_int(0x67, {{"ah", 0x42}}, {{"ah", 0}, {"bx", 1}, {"dx", 2}}); },
         {"EMS Ver. 4.0 - Page Frame Seg E000 - EMS Size 4096k - Max Handles  64"}, v4},
        {"4.1 three lines", ems_version(0x41), none,
         {"EMS Ver. 4.1 - Page Frame Seg E000 - EMS Size 4096k",
          "       Nonvolatile Handles (Warm Boot Survival) supported:  NO",
          "   Mapping Register Sets =  7 : DMA Channels =  0 : Maximum Handles =  64"}, v4},
        {"4.2 indented, nonvolatile handles", ems_version(0x42),
         [](ImageBuilder& b) { b.answer_int(0x67, {{"ax", 0x5202}}, {{"ah", 0}, {"al", 1}}); },
         {"     EMS Ver. 4.2 - Page Frame Seg E000 - EMS Size 4096k",
          "       Nonvolatile Handles (Warm Boot Survival) supported: YES",
          "   Mapping Register Sets =  7 : DMA Channels =  0 : Maximum Handles =  64"}, v4},
        // Raw pages of 32 paragraphs are 0 KB by the shift.
        {"raw pages below 64 paragraphs", ems_version(0x40),
         [](ImageBuilder& b) {
             // The answer is a row of little-endian words, the first being the raw page size in
             // paragraphs of 16 bytes. 64 paragraphs make 1 KB, so 20h shifts down to 0, and the
             // size is 0k whatever the page count.
             b.answer_int(0x67, {{"ax", 0x5900}}, {{"ah", 0}}, {0x20, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0, 0});
         },
         {"EMS Ver. 4.0 - Page Frame Seg E000 - EMS Size    0k - Max Handles  64"}, v4},
        {"page frame not found by the probe", ems_version(0x32),
         [](ImageBuilder& b) { b.answer_int(0x67, {{"ah", 0x41}}, {{"ah", 0x80}}); },
         {"EMS Ver. 3.2 - Page Frame Seg 0000 - EMS Size 4096k - Max Handles 255"}, v3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b = ems_machine(c.ems);
        c.tweak(b);
        RunResult r = run_section(b, ems_section);
        std::vector<std::string> lines = report_lines(r.output);
        // The empty line and the handle header are read by index after the status lines, so both
        // must exist before the loop and the checks below.
        ASSERT_GT(lines.size(), c.status.size() + 1);
        for (size_t i = 0; i < c.status.size(); ++i)
            EXPECT_EQ(lines[i], c.status[i]);
        EXPECT_EQ(lines[c.status.size()], "");
        EXPECT_EQ(lines[c.status.size() + 1], handle_header);
        EXPECT_EQ(ems_functions(r), c.functions);
        // The count starts at 1 and the status lines raise it once, however many of them the
        // version prints.
        EXPECT_EQ(PagerState.page_number, 2);
    }
}

TEST(EmsSection, OpeningAndPageNumberByPaging)
{
    struct Case { const char* name; SectionPaging paging; const char* start; };
    // This machine uses the setup's defaults, not ems_version, so the 255 here is not the limit of
    // 64 seen in the other 4.0 cases.
    const char* line = "EMS Ver. 4.0 - Page Frame Seg E000 - EMS Size 4096k - Max Handles 255";
    const Case cases[] = {
        {"paging into a file: a page of its own", {true, true}, "\r\f\r\nEMS Ver. 4.0"},
        {"/N into a file: nothing before", {false, true}, "EMS Ver. 4.0"},
        {"/N on the console: an empty line", {false, false}, "\r\nEMS Ver. 4.0"},
        {"paging on the console: nothing before", {true, false}, "EMS Ver. 4.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run_section(ems_machine({}), ems_section, c.paging);
        std::string start = c.start;
        EXPECT_EQ(r.output.substr(0, start.size()), start);
        std::vector<std::string> lines = report_lines(r.output);
        int at = c.paging.pausing == c.paging.redirected ? 1 : 0;  // after the opening line
        ASSERT_GT(lines.size(), size_t(at));
        // The page number is part of the status line only while paging is on; with /N the line
        // ends after the handle count.
        EXPECT_EQ(lines[at].substr(lines[at].find("EMS")), std::string(line) + (c.paging.pausing ? " - Page 1" : ""));
    }
}

TEST(EmsSection, ErrorLineEndsTheSection)
{
    // The status byte appears in decimal but the function in hexadecimal: 84h from AH=46h reads
    // "error 132 in function 46h". For subfunction calls only AH is shown, so 5900h and 5901h both
    // read 59h.
    struct Case {
        const char* name;
        uint8_t version;
        RegList question;
        uint8_t status;
        const char* error;      // the error line
        bool status_printed;    // the failing call is the handle list's
        // An empty line and the error line make 2. Statuses 80h and 81h, whose lines carry an
        // extra text, make 3 although the output still holds a single error line.
        int lines_counted;      // toward line_count, status lines left out
    };
    const Case cases[] = {
        {"version refused 84h", 0x40, {{"ah", 0x46}}, 0x84, " EMS error 132 in function 46h - EMS info NOT available", false, 2},
        {"software error on 42h counts twice", 0x40, {{"ah", 0x42}}, 0x80,
         " EMS error 128 in function 42h - Software error - EMS info NOT available", false, 3},
        {"attribute capability", 0x40, {{"ax", 0x5202}}, 0x91, " EMS error 145 in function 52h - EMS info NOT available", false, 2},
        {"configuration access denied", 0x40, {{"ax", 0x5900}}, 0xA4, " EMS error 164 in function 59h - EMS info NOT available", false, 2},
        {"raw page count", 0x40, {{"ax", 0x5901}}, 0x8F, " EMS error 143 in function 59h - EMS info NOT available", false, 2},
        {"a 3.2 driver's 84h is an error", 0x32, {{"ah", 0x42}}, 0x84, " EMS error 132 in function 42h - EMS info NOT available", false, 2},
        {"hardware malfunction on 5402h counts twice", 0x40, {{"ax", 0x5402}}, 0x81,
         " EMS error 129 in function 54h - Hardware malfunction - EMS info NOT available", false, 3},
        {"handle pages, after the status line", 0x32, {{"ah", 0x4D}}, 0x8F,
         " EMS error 143 in function 4Dh - EMS info NOT available", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b = ems_machine(ems_version(c.version));
        b.answer_int(0x67, c.question, {{"ah", c.status}});
        uint8_t counted = 0;
        // The count is taken inside the run, directly after the section returns. It starts at 1,
        // the line about to be written, hence the 1 taken off.
        RunResult r = run_section(b, [&] {
            ems_section();
            counted = PagerState.line_count - 1;
        });
        std::string status = c.status_printed
            ? "EMS Ver. 3.2 - Page Frame Seg E000 - EMS Size 4096k - Max Handles 255\r\n" : "";
        // The whole output is compared, which also proves that no handle list follows an error.
        // The default paging of run_section writes nothing ahead of the first line and adds no
        // page number to it.
        EXPECT_EQ(r.output, status + "\r\n" + c.error + "\r\n");
        // The flag adds 1 for the status line: the 4Dh case counts 2 + 1 = 3 lines.
        EXPECT_EQ(counted, c.lines_counted + c.status_printed);
        // The page number goes up only with the status lines.
        EXPECT_EQ(PagerState.page_number, c.status_printed ? 2 : 1);
    }
}

// A 4.0 or later driver that answers 84h (function not defined) to one of
// the further status calls lacks it, as DOSBox's lacks all four: the value a
// 3.2 driver gets stays and the section goes on to the handle list.
TEST(EmsSection, FunctionsADriverLacks)
{
    struct Case {
        const char* name;
        uint8_t version;
        std::vector<uint16_t> lacking;  // AX of the calls answered 84h
        std::vector<std::string> lines;
    };
    // Only these four calls may be refused with 84h. The same status from 46h, or from 42h, ends
    // the section with an error line, as ErrorLineEndsTheSection shows.
    const Case cases[] = {
        {"attribute capability: no nonvolatile handles", 0x42, {0x5202},
         {"     EMS Ver. 4.2 - Page Frame Seg E000 - EMS Size 4096k",
          "       Nonvolatile Handles (Warm Boot Survival) supported:  NO",
          "   Mapping Register Sets =  7 : DMA Channels =  0 : Maximum Handles =  64"}},
        {"hardware configuration: the 16 KB page, no register sets", 0x41, {0x5900},
         {"EMS Ver. 4.1 - Page Frame Seg E000 - EMS Size 4096k",
          "       Nonvolatile Handles (Warm Boot Survival) supported:  NO",
          "   Mapping Register Sets =  0 : DMA Channels =  0 : Maximum Handles =  64"}},
        {"raw page count: the counts of AH=42h", 0x40, {0x5901},
         {"EMS Ver. 4.0 - Page Frame Seg E000 - EMS Size 2048k - Max Handles  64"}},
        {"total handles: 255", 0x40, {0x5402},
         {"EMS Ver. 4.0 - Page Frame Seg E000 - EMS Size 4096k - Max Handles 255"}},
        {"all four, as DOSBox", 0x40, {0x5202, 0x5900, 0x5901, 0x5402},
         {"EMS Ver. 4.0 - Page Frame Seg E000 - EMS Size 2048k - Max Handles 255"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b = ems_machine(ems_version(c.version));
        // The two page counts are made to differ so that the size tells which was used: 80h pages
        // of 16 KB are 2048k, while the raw count of 256 pages gives 4096k. With 5900h refused,
        // taking the 4 KB page from its buffer would show 1024k.
        b.answer_int(0x67, {{"ah", 0x42}}, {{"ah", 0}, {"bx", 0x0070}, {"dx", 0x0080}});
        // The refusal of 5900h comes with a buffer written all the same
        // (4 KB pages, 7 register sets, 2 DMA channels): none of it counts.
        for (uint16_t ax : c.lacking)
            b.answer_int(0x67, {{"ax", ax}}, {{"ah", 0x84}},
                         ax == 0x5900 ? std::vector<uint8_t>{0, 1, 7, 0, 0x3C, 0, 2, 0, 0, 0} : std::vector<uint8_t>{});
        RunResult r = run_section(b, ems_section);
        std::vector<std::string> lines = report_lines(r.output);
        ASSERT_GE(lines.size(), c.lines.size() + 2);
        // The comparison covers every status line in order, so a value that should have stayed at
        // its default shows up wherever it is printed.
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + c.lines.size()), c.lines);
        EXPECT_EQ(r.output.find("EMS error"), std::string::npos);
        EXPECT_NE(r.output.find("Handle   Pages"), std::string::npos);
    }
}

TEST(EmsSection, HandleNameColumnByStatus)
{
    // A handle is given as its number, its pages and its name. The status replaces the driver's
    // answer for that handle only, and 0 leaves the driver to answer from the setup.
    struct Case {
        const char* name;
        uint8_t version;
        EmsHandle handle;
        uint8_t name_status;  // AH of AX=5300h for this handle
        const char* column;
    };
    // Handle 0 shows [System] even though the driver has a name for it. A control character
    // discards the whole name, while a character such as the dot or the asterisk is dropped and
    // the rest kept.
    const Case cases[] = {
        {"handle 0 is the system's", 0x40, {0, 4, "KERNEL"}, 0x00, "[System]"},
        {"a name", 0x40, {3, 4, "VDISK"}, 0x00, "VDISK"},
        {"no name", 0x40, {3, 4, ""}, 0x00, "[No Name]"},
        {"no such handle 83h", 0x40, {3, 4, "VDISK"}, 0x83, "[Error-Handle NOT Found] "},
        {"other status 84h", 0x40, {3, 4, "VDISK"}, 0x84, "[EMS Error 0084h]"},
        {"a control character: not a name", 0x40, {3, 4, "AB\x01" "CD"}, 0x00, ""},
        {"characters outside file names dropped", 0x40, {3, 4, "A.B*C"}, 0x00, "ABC"},
        {"a 3.2 driver is not asked", 0x32, {3, 4, "VDISK"}, 0x00, "[NoName]"},
    };
    // These are the first 54 columns of a row, up to where the name begins: handle 3 with 4 pages
    // of 16 KB, which make 64 KB.
    const std::string fixed_columns = "           3         4       16              64   -   ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmsSetup ems = ems_version(c.version);
        // The second handle is a witness: its row must come out right after any answer to the
        // first, so a name or an error left over from the row before would show.
        ems.handles = {c.handle, {7, 2, "NEXT"}};
        ImageBuilder b = ems_machine(ems);
        // The question includes DX, the handle, so the refusal meets the first handle and handle 7
        // still gets its name.
        if (c.name_status != 0)
            b.answer_int(0x67, {{"ax", 0x5300}, {"dx", c.handle.handle}}, {{"ah", c.name_status}});
        RunResult r = run_section(b, ems_section);
        std::vector<std::string> lines = report_lines(r.output);
        int header = -1;
        // The header is searched for, so the rows are found without relying on how many status
        // lines come before it.
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == handle_header)
                header = static_cast<int>(i);
        ASSERT_GE(header, 0);
        ASSERT_GT(lines.size(), size_t(header + 2));
        const std::string& row = lines[header + 1];
        ASSERT_GE(row.size(), 54u);
        // Only handle 3 has these columns; the row of handle 0 starts with another number, so just
        // its name is compared.
        if (c.handle.handle == 3)
            EXPECT_EQ(row.substr(0, 54), fixed_columns);
        EXPECT_EQ(row.substr(54), c.column);
        // The next row is not touched by this one's answer.
        EXPECT_EQ(lines[header + 2].substr(54), c.version >= 0x40 ? "NEXT" : "[NoName]");
        size_t name_calls = 0;
        for (uint16_t f : ems_functions(r))
            name_calls += f == 0x5300;
        // A 4.0 driver is asked once for each of the two handles, handle 0 included, even though
        // that answer is not shown. A 3.2 driver is never asked, and [NoName] stands in both rows.
        EXPECT_EQ(name_calls, c.version >= 0x40 ? 2u : 0u);
    }
}

TEST(EmsSection, FreeLineCountsHandlesPagesAndMemory)
{
    struct Case {
        const char* name;
        uint8_t version;
        uint16_t max_handles;
        size_t active;
        const char* free_line;
    };
    // For 4.0 the first number is the driver's limit less the rows listed, 64 - 5 = 59; for 3.2
    // the limit of 64 goes unread and 255 - 3 = 252 is shown. The free pages are the driver's own
    // figure: 240 pages of 16 KB are 3840 KB in each case, however many handles hold a page.
    const Case cases[] = {
        // Free is the total less the active handles, handle 0 among them:
        // JemmEx's 255 with only handle 0 open leaves 254 to allocate.
        {"4.0, 64 handles, 5 active", 0x40, 64, 5, "   Free   59       240                     3840"},
        {"4.0, 255 handles, handle 0 only", 0x40, 255, 1, "   Free  254       240                     3840"},
        {"3.2 counts from 255", 0x32, 64, 3, "   Free  252       240                     3840"},
        {"no active handles", 0x40, 64, 0, "   Free   64       240                     3840"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmsSetup ems = ems_version(c.version);
        ems.max_handles = c.max_handles;
        // The default setup already has an open handle, which would be counted along with those
        // added here.
        ems.handles.clear();
        for (uint16_t h = 0; h < c.active; ++h)
            ems.handles.push_back({h, 1, ""});
        std::vector<std::string> lines = report_lines(run_section(ems_machine(ems), ems_section).output);
        ASSERT_GE(lines.size(), 3 + c.active);
        EXPECT_EQ(lines.back(), c.free_line);
        EXPECT_EQ(lines[lines.size() - 2], closing_rule);
        // Counted from the end, the Free line, the rule and the rows come before the header: with
        // 5 active handles it is the eighth line from the last. This also proves that there is
        // exactly one row for each active handle.
        EXPECT_EQ(lines[lines.size() - 3 - c.active], handle_header);
    }
}

TEST(EmsSection, LongHandleListBreaksThePage)
{
    // A null break_start means that no break may occur. Otherwise it is the text that a line
    // begins with when it holds the break.
    struct Case { const char* name; SectionPaging paging; const char* break_start; };
    const Case cases[] = {
        {"console", {true, false}, "\r - More - \r"},
        {"file", {true, true}, "\r\f"},
        {"/N on the console", {false, false}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmsSetup ems = ems_version(0x40);
        ems.handles.clear();
        for (uint16_t h = 0; h < 30; ++h)
            ems.handles.push_back({h, 1, "H"});
        ImageBuilder b = ems_machine(ems);
        // One key is enough, as only the console case waits, and it does so at its single break.
        b.with_keys({0x0D});
        std::vector<std::string> lines = report_lines(run_section(b, ems_section, c.paging).output);
        std::vector<size_t> breaks;
        for (size_t i = 1; i < lines.size(); ++i)  // line 0: a file's opening form feed
            if (c.break_start && lines[i].find(c.break_start) == 0)
                breaks.push_back(i);
        if (!c.break_start) {
            // With /N the 30 rows run straight through the end of the page, so the exact line
            // total of 36 stands in for the search for breaks.
            EXPECT_EQ(lines.size(), 1 + 1 + 1 + 1 + 30 + 2u);  // opening, status, empty, header, rows, rule, Free
            continue;
        }
        // Status line 1, empty line 2, header 3: the row on line 24 (the 21st,
        // handle 20) fills the page, and the break comes right after it.
        ASSERT_EQ(breaks.size(), 1u);
        ASSERT_GE(breaks[0], 1u);
        EXPECT_EQ(lines[breaks[0] - 1].substr(0, 12), "          20");
        // In a file the form feed is a line of its own and handle 21 follows on the next one. On
        // the console the prompt is erased with a bare carriage return, so the row for handle 21
        // is on the same line as the prompt and has to be searched for within it.
        EXPECT_NE(lines[breaks[0] + (c.paging.redirected ? 1 : 0)].find("          21"), std::string::npos);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), handle_header), 1);  // not repeated
    }
}

} // namespace
