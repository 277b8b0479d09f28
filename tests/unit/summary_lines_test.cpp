// The summary lines: location names, the DOS location's branches and its HMA
// usage (with a multiplex handler that does not answer), the shell segment,
// the XMS and extended memory lines, the total's tenths of a KB and the
// missing-driver lines at the end.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "app/summary_lines.h"
#include "core/records.h"
#include "host/sim/trace.h"
#include "summary_run.h"

namespace {

const std::string dos_label = "       DOS Location  (Disk Buffers)      ";
const std::string usage_label = "       DOS HMA Usage               ";

// The line after the one that starts with `prefix`'s line, or "(none)".
std::string line_after(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].compare(0, prefix.size(), prefix) == 0)
            return lines[i + 1];
    return "(none)";
}

std::string starting_with(const std::vector<std::string>& lines, const std::string& prefix)
{
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            return l;
    return "(none)";
}

TEST(SummaryLines, LocationName)
{
    struct Case { uint16_t segment; const char* name; };
    const Case cases[] = {
        {0xFFFF, "HMA"},
        {0xFFFE, "ROM"},
        {0xF000, "ROM"},
        {0xEFFF, "UMB"},
        {0xA000, "UMB"},  // just above the top of conventional memory
        {0x9FFF, "CNV"},  // the top itself
        {0x0000, "CNV"},
    };
    SystemFacts.top_of_cnv = 0x9FFF;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        EXPECT_STREQ(location_name(c.segment), c.name);
    }
}

TEST(SummaryLines, DosLocationBranches)
{
    struct Case {
        const char* name;
        uint8_t major;
        uint8_t flags;
        uint16_t buffers;
        uint8_t dr_dos;
        uint8_t buffers_low;   // the buffer record says: not in the HMA
        const char* location;  // after the label
        bool usage_line;
    };
    const Case cases[] = {
        {"DOS 1 without flags", 1, 0x00, 0x02A8, 0, 0, "CNV", false},
        {"no flags", 5, 0x00, 0x02A8, 0, 0, "CNV - 02A8 - [MS-DOS]  [5.0]", false},
        {"08h in ROM, the tag right after", 5, 0x08, 0x02A8, 0, 0, "ROM[MS-DOS]  [5.0]", false},
        {"10h in the HMA", 5, 0x10, 0xFFFF, 0, 0, "HMA - FFFF - [MS-DOS]  [5.0]", true},
        {"10h with the buffers low", 5, 0x10, 0x04CB, 0, 1, "CNV - 04CB - [MS-DOS]  [5.0]", true},
        {"08h and 10h both set fall to CNV", 5, 0x18, 0x02A8, 0, 0, "CNV - 02A8 - [MS-DOS]  [5.0]", false},
        {"buffers in a UMB, DOS in the HMA", 5, 0x10, 0xC800, 0, 0, "UMB - C800 - [MS-DOS]  [5.0]", true},
        {"buffers in a UMB come before ROM", 5, 0x08, 0xC800, 0, 0, "UMB - C800 - [MS-DOS]  [5.0]", false},
        {"DR-DOS in the HMA is not asked", 5, 0x10, 0xFFFF, 1, 0, "HMA - FFFF - [MS-DOS]  [5.0]", false},
        {"DOS 4 is not asked", 4, 0x10, 0xFFFF, 0, 0, "HMA - FFFF - [MS-DOS]  [5.0]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.answer_int(0x2F, {{"ax", 0x4A01}}, {{"di", 0x1A}, {"cf", 0}});
        RunResult r = run_section(b, [&] {
            SystemFacts.dos_major = c.major;
            SystemFacts.dos_location_flags = c.flags;
            SystemFacts.dos_buffers_segment = c.buffers;
            SystemFacts.dr_dos = c.dr_dos;
            SystemFacts.dos_buffers_low = c.buffers_low;
            summary_lines();
        });
        std::vector<std::string> lines = report_lines(r.output);
        EXPECT_EQ(starting_with(lines, dos_label), dos_label + c.location);
        EXPECT_EQ(line_after(lines, dos_label), c.usage_line ? usage_label + "   10 bytes" : "");
        EXPECT_EQ(trace_calls(r.trace, CallKind::interrupt, 0x2F).back().in.ax == 0x4A01, c.usage_line);
    }
}

// FreeDOS leaves FFFFh in the current-buffer word without an HMA. From DOS 5
// on, DOS says whether it is in the HMA (AX=3306h) and the disk buffer
// record (List of Lists +12h) whether its buffers are (byte 0Ch); when they
// are not, they are where the record's first dword points.
TEST(SummaryLines, BuffersInTheHmaOnlyWithDosThere)
{
    struct Case {
        const char* name;
        uint8_t major, minor, location;  // AX=3000h AL AH, AX=3306h DH
        uint16_t current_buffer;         // List of Lists -6
        uint8_t record_in_hma;           // the buffer record's byte 0Ch
        const char* line;                // after the label
        bool usage_line;
    };
    const Case cases[] = {
        {"FreeDOS without an HMA: the record's first buffer", 7, 10, 0x00, 0xFFFF, 0, "CNV - 027F - [MS-DOS]  [7.10]", false},
        {"FreeDOS in the HMA", 7, 10, 0x10, 0xFFFF, 1, "HMA - FFFF - [MS-DOS]  [7.10]", true},
        // DOS=HIGH with BUFFERS that do not fit the HMA: DOS is there, its
        // buffers are not.
        {"FreeDOS in the HMA, its buffers low", 7, 10, 0x10, 0xFFFF, 0, "CNV - 027F - [MS-DOS]  [7.10]", true},
        {"MS-DOS 6.22 in the HMA, BUFFERS=40 low", 6, 22, 0x10, 0x04CB, 0, "CNV - 04CB - [MS-DOS]  [6.22]", true},
        {"MS-DOS 5 in the HMA", 5, 0, 0x10, 0xFFFF, 1, "HMA - FFFF - [MS-DOS]  [5.0]", true},
        {"DOS 5 low with a segment there", 5, 0, 0x00, 0x0C12, 0, "CNV - 0C12 - [MS-DOS]  [5.0]", false},
        {"DOS 4 has no such record: FFFFh is the HMA", 4, 0, 0x00, 0xFFFF, 0, "HMA - FFFF - [MS-DOS]  [4.0]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.with_dos_version(c.major, c.minor)
            .with_dos_location(c.location)
            .with_buffers_segment(c.current_buffer)
            .with_bytes(0x0116, 0x0026 + 0x12, {0x00, 0x05, 0x16, 0x01})       // record at 0116:0500
            .with_bytes(0x0116, 0x0500, {0x8C, 0x0E, 0x7F, 0x02})            // first buffer 027F:0E8C
            .with_bytes(0x0116, 0x050C, {c.record_in_hma})
            .answer_int(0x2F, {{"ax", 0x4A01}}, {{"di", 0x1A}, {"cf", 0}});
        RunResult r = run_section(b, summary_lines);
        std::vector<std::string> lines = report_lines(r.output);
        EXPECT_EQ(starting_with(lines, dos_label), dos_label + c.line);
        EXPECT_EQ(line_after(lines, dos_label), c.usage_line ? usage_label + "   10 bytes" : "");
    }
}

TEST(SummaryLines, DosHmaUsageAnswers)
{
    struct Case { const char* name; bool answered; RegList out; const char* usage; };
    const Case cases[] = {
        // The HMA starts at FFFF:0010h: the bytes DOS uses are DI - 10h.
        {"first free byte", true, {{"di", 0xB4E0}, {"cf", 0}}, "46288 bytes"},
        {"FreeDOS with HIMEM", true, {{"di", 0xC9C0}, {"cf", 0}}, "51632 bytes"},
        {"a small value is right-aligned", true, {{"di", 0x1A}, {"cf", 0}}, "   10 bytes"},
        {"nothing used", true, {{"di", 0x10}, {"cf", 0}}, "    0 bytes"},
        {"carry set", true, {{"di", 0x1234}, {"cf", 1}}, "Error in INT 2F, AX=4A01h"},
        {"DI = FFFFh", true, {{"di", 0xFFFF}, {"cf", 0}}, "Error in INT 2F, AX=4A01h"},
        // A handler that does not know the call leaves DI and carry alone:
        // DI goes in as FFFFh, so this reads as the error, not as a count.
        {"no handler answers", false, {}, "Error in INT 2F, AX=4A01h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.with_dos_location(0x10).with_buffers_segment(0xFFFF);
        if (c.answered)
            b.answer_int(0x2F, {{"ax", 0x4A01}}, c.out);
        RunResult r = run_section(b, summary_lines);
        EXPECT_EQ(line_after(report_lines(r.output), dos_label), usage_label + c.usage);
        TraceEvent call = trace_calls(r.trace, CallKind::interrupt, 0x2F).back();
        EXPECT_EQ(call.in.ax, 0x4A01);
        EXPECT_EQ(call.in.di, 0xFFFF);
    }
}

TEST(SummaryLines, ShellSegmentRaisedToTheInt2eSegment)
{
    struct Case { const char* name; uint16_t int2e, shell; const char* line; uint16_t stored; };
    const Case cases[] = {
        {"INT 2Eh higher", 0x0F3C, 0x0A21, "       SHELL Location                    CNV - 0F3C - [COMMAND]", 0x0F3C},
        {"shell higher", 0x0A21, 0x0F3C, "       SHELL Location                    CNV - 0F3C - [COMMAND]", 0x0F3C},
        {"shell in a UMB", 0x0305, 0xC801, "       SHELL Location                    UMB - C801 - [COMMAND]", 0xC801},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run_section(ImageBuilder(), [&] {
            SystemFacts.int2e_segment = c.int2e;
            SystemFacts.shell_segment = c.shell;
            summary_lines();
        });
        EXPECT_EQ(starting_with(report_lines(r.output), "       SHELL"), c.line);
        EXPECT_EQ(SystemFacts.shell_segment, c.stored);
    }
}

TEST(SummaryLines, XmsAndExtendedMemoryLines)
{
    struct Case {
        const char* name;
        uint8_t bios_ok, xms, umb;
        uint16_t ext_total, ext_avail, xms_total;
        std::vector<std::string> lines;  // between the DOS location's empty line and the next
    };
    const std::string xms_handles = "   XMS Free Memory Handles                    31";
    const Case cases[] = {
        {"XMS total taken out of extended memory", 1, 1, 1, 15360, 1024, 14336,
         {xms_handles,
          "   XMS Memory  (Total-Used-Avail-Largest)  14336k -   4096k -  10240k -   9216k",
          "   UMB Memory  (Total-Used-Avail-Largest)  98304  -  65536  -  32768  -  16384",
          "   Std Extended Memory (Total-Used-Avail)   1024k -      0k -   1024k"}},
        {"no BIOS configuration call: no XMS lines", 0, 1, 1, 0, 0, 0,
         {"   UMB Memory  (Total-Used-Avail-Largest)  98304  -  65536  -  32768  -  16384",
          "   Std Extended Memory (Total-Used-Avail)      0k -      0k -      0k"}},
        {"extended memory only with UMBs", 1, 1, 0, 15360, 1024, 14336,
         {xms_handles, "   XMS Memory  (Total-Used-Avail-Largest)  14336k -   4096k -  10240k -   9216k"}},
        {"no drivers", 1, 0, 0, 15360, 15360, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run_section(ImageBuilder(), [&] {
            SystemFacts.bios_config_ok = c.bios_ok;
            SystemFacts.xms_present = c.xms;
            SystemFacts.umb_present = c.umb;
            SystemFacts.ext_total_kb = c.ext_total;
            SystemFacts.ext_avail_kb = c.ext_avail;
            SystemFacts.xms_total_kb = c.xms_total;
            SystemFacts.xms_free_kb = 10240;
            SystemFacts.xms_largest_kb = 9216;
            SystemFacts.xms_free_handles = 31;
            MemoryTotals.umb_total = 98304;
            MemoryTotals.umb_free = 32768;
            MemoryTotals.umb_largest = 16384;
            summary_lines();
        });
        std::vector<std::string> lines = report_lines(r.output);
        // LoL, shell, DOS location, empty line: then these, then an empty line.
        ASSERT_GE(lines.size(), 5 + c.lines.size());
        std::vector<std::string> got(lines.begin() + 4, lines.begin() + 4 + c.lines.size());
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(lines[4 + c.lines.size()], "");
    }
}

// The XMS total is the extended memory DOS counted at boot less what the BIOS
// still offers. FreeDOS leaves DOS's count at 0: the highest address of a
// 3.0 driver (AH=88h ECX) counts then, else INT 15h AX=E801h, else the CMOS,
// whose figure holds the 128 KB SeaBIOS keeps. A total below the free
// figure is raised to it rather than wrap Used.
TEST(SummaryLines, XmsTotalWhereDosDidNotCountIt)
{
    struct Case {
        const char* name;
        uint8_t major;
        uint16_t lol_kb, cmos_kb;
        XmsSetup xms;  // its free KB as the XMS section found them
        RegList e801;  // INT 15h AX=E801h; empty: no answer
        uint32_t total_kb, used_kb;
    };
    // A 3.0 driver with its highest address (AH=88h ECX), a 2.0 one without.
    auto jemm = [](uint32_t highest, uint32_t free) {
        XmsSetup x;
        x.highest_address = highest;
        x.free_kb = x.largest_kb = free;
        return x;
    };
    auto himem = [](uint32_t free) {
        XmsSetup x;
        x.version = 0x0200;
        x.free_kb = x.largest_kb = free;
        return x;
    };
    auto e801 = [](uint16_t ax, uint16_t bx) { return RegList{{"ax", ax}, {"bx", bx}, {"cf", 0}}; };
    const RegList e801_cx_dx{{"ax", 0}, {"bx", 0}, {"cx", 0x3B80}, {"dx", 0}, {"cf", 0}};
    const RegList refused{{"ah", 0x86}, {"cf", 1}};
    const Case cases[] = {
        {"JemmEx, 16 MB: highest address", 7, 0, 15360, jemm(0x00FDFFFF, 14858), e801(0x3B80, 0), 15232, 374},
        {"JemmEx, 256 MB", 7, 0, 0xFFFF, jemm(0x0FFDFFFF, 260614), e801(0x3C00, 0x0EFE), 260992, 378},
        {"HIMEM 2.07 has no 88h: E801h", 7, 0, 15360, himem(15066), e801(0x3B80, 0), 15232, 166},
        {"E801h in CX and DX", 7, 0, 15360, himem(15066), e801_cx_dx, 15232, 166},
        {"E801h refused: the CMOS's 15,360 KB", 7, 0, 15360, himem(15066), refused, 15360, 294},
        {"no E801h answer: the CMOS", 7, 0, 15360, himem(15066), {}, 15360, 294},
        {"DOS 5 counts", 5, 16384, 15360, jemm(0x00FDFFFF, 15066), e801(0x3B80, 0), 16384, 1318},
        {"DOS 3: the CMOS", 3, 16384, 15360, himem(15066), {}, 15360, 294},
        {"a total below the free figure is raised", 5, 1024, 0, jemm(0x00FDFFFF, 15066), {}, 15066, 0},
        {"no count anywhere", 7, 0, 0, himem(15066), {}, 15066, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.with_dos_version(c.major, 0)
            .with_xms(c.xms)
            .with_lol_ext_memory_kb(c.lol_kb)
            .with_cmos(0x17, uint8_t(c.cmos_kb))
            .with_cmos(0x18, uint8_t(c.cmos_kb >> 8));
        if (!c.e801.empty())
            b.answer_int(0x15, {{"ax", 0xE801}}, c.e801);
        RunResult r = run_section(b, [&] {
            SystemFacts.xms_free_kb = SystemFacts.xms_largest_kb =
                c.xms.free_kb;  // as the XMS section found them
            summary_lines();
        });
        char line[96];
        const unsigned free = c.xms.free_kb;
        std::snprintf(line,
                      sizeof line,
                      "   XMS Memory  (Total-Used-Avail-Largest) %6uk - %6uk - %6uk - %6uk",
                      unsigned(c.total_kb),
                      unsigned(c.used_kb),
                      free,
                      free);
        EXPECT_EQ(starting_with(report_lines(r.output), "   XMS Memory"), line);
    }
}

TEST(SummaryLines, TotalShowsTenthsOfAKilobyte)
{
    struct Case { int32_t total; const char* line; };
    const Case cases[] = {
        {615400, "                           Total        615400 bytes  (600.9k)"},  // 1000 bytes over: .9, not .10
        {590000, "                           Total        590000 bytes  (576.1k)"},
        {614400, "                           Total        614400 bytes  (600.0k)"},
        {615423, "                           Total        615423 bytes  (600.9k)"},  // 1023 over
        {614502, "                           Total        614502 bytes  (600.0k)"},  // 102 over: below a tenth
        {614503, "                           Total        614503 bytes  (600.1k)"},  // 103 over
        {64, "                           Total            64 bytes  (0.0k)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        RunResult r = run_section(ImageBuilder(), [&] {
            MemoryTotals.cnv_available_bytes = c.total - 64;  // the environment is 64 bytes
            summary_lines();
        });
        std::vector<std::string> lines = report_lines(r.output);
        EXPECT_EQ(starting_with(lines, "           + Current"), "           + Current Environment            64 bytes");
        EXPECT_EQ(starting_with(lines, "                           Total"), c.line);
    }
}

TEST(SummaryLines, MissingDriversEndTheSummary)
{
    struct Case { const char* name; uint8_t ems, xms; const char* tail; };
    const Case cases[] = {
        {"both drivers: the total stays open", 1, 1, "k)"},
        {"XMS only", 0, 1, "k)\r\n  NO EMS driver found"},
        {"EMS only", 1, 0, "k)\r\n  NO XMS driver found"},
        {"neither", 0, 0, "k)\r\n  NO EMS driver found\r\n  NO XMS driver found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run_section(ImageBuilder(), [&] {
            SystemFacts.ems_present = c.ems;
            SystemFacts.xms_present = c.xms;
            summary_lines();
        });
        std::string tail = c.tail;
        ASSERT_GE(r.output.size(), tail.size());
        EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
    }
}

} // namespace
