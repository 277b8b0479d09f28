// Whole runs over memory control block chains: the upper-memory walk in
// order and to its end, and chains that are broken, wrap past FFFFh or are
// made of random bytes, which must still give a complete report.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "map_fixture.h"

namespace {

using namespace map_test;

// The segment columns of the rows after the end-of-conventional-memory line,
// up to the first empty line (the row that found no further block).
std::vector<std::string> upper_rows(const std::string& report)
{
    std::vector<std::string> rows;
    size_t at = report.find("=======Last Conventional");
    if (at == std::string::npos)
        return rows;
    at = report.find("\r\n", at) + 2;
    for (;;) {
        size_t end = report.find("\r\n", at);
        if (end == std::string::npos || end == at)
            break;
        rows.push_back(report.substr(at + 1, 4));
        at = end + 2;
    }
    return rows;
}

// DOS 6 with upper memory: the system block at 9FFFh reaches over the video
// area to C000h, where the upper chain goes on.
ImageBuilder upper_machine()
{
    ImageBuilder b;
    b.with_dos_version(6, 22);
    b.with_top_of_memory(0x9FFF);
    b.answer_int(0x21, {{"ax", 0x5803}}, {{"cf", 0}});  // the UMB link can be switched
    b.with_bytes(0x9FFF, 0, mcb_bytes('M', 0x0008, 0x2000, "SC"));
    b.with_bytes(0xC000, 0, mcb_bytes('M', 0x0000, 0x0100, ""));
    b.with_bytes(0xC101, 0, mcb_bytes('M', 0xC102, 0x0200, "MOUSE"));
    // MOUSE is a driver loaded high: the NUL device (List of Lists + 22h) leads to its header.
    b.with_bytes(0x0116, 0x0048, {0x00, 0x00, 0x02, 0xC1});
    b.with_bytes(0xC102, 0x0000, {0xFF, 0xFF, 0xFF, 0xFF});
    b.with_bytes(0xC302, 0, mcb_bytes('Z', 0x0000, 0x0300, ""));
    b.with_device_info(0x0000);  // a file: no prompt waits for a key
    return b;
}

TEST(MapChain, UpperChainInOrderToItsEnd)
{
    for (uint16_t crtc : {0x03D4, 0x03B4}) {
        SCOPED_TRACE(crtc == 0x03B4 ? "monochrome" : "colour");
        ImageBuilder b = upper_machine();
        b.with_crtc_port(crtc);
        RunResult r = run_image(b.build());
        ASSERT_EQ(r.exit_code, 0) << r.stop_message;
        EXPECT_EQ(upper_rows(r.output), (std::vector<std::string>{"A000", "C000", "C101", "C302"}));
        EXPECT_NE(r.output.find(" 9FFE   =======Last Conventional"), std::string::npos);
        EXPECT_NE(r.output.find(" C101     C102     8192     N/A   Device         MOUSE\r\n"), std::string::npos);
        // The row over video memory and ROMs (A000) is no upper memory block.
        EXPECT_EQ(MemoryTotals.umb_total, 0x1010 + 0x2010 + 0x3010);
        EXPECT_EQ(MemoryTotals.umb_free, 0x1010 + 0x3010);
        EXPECT_EQ(MemoryTotals.umb_largest, 0x3010);
    }
}

// MS-DOS with EMM386's page frame at D000h, a 32 KB video ROM: DOS's SC
// block at CFFEh covers the frame and E000h-E5FFh, and its data may hold
// stale headers (CFFFh, E600h) that no link of the chain names. Every row
// is a block of the chain, the walk going on at E601h.
TEST(MapChain, StaleHeadersInsideABlockAreNoRows)
{
    struct Case {
        const char* name;
        bool stale_headers;
    };
    const Case cases[] = {
        {"the frame's SC block holding stale headers", true},
        {"the same block without them", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.with_dos_version(6, 22);
        b.with_top_of_memory(0x9FFF);
        b.answer_int(0x21, {{"ax", 0x5803}}, {{"cf", 0}});
        b.with_ems(EmsSetup{0x0C50, 0x40, 0xD000});
        b.with_bytes(0x9FFF, 0, mcb_bytes('M', 0x0008, 0x2B4A, "SC"));
        b.with_bytes(0xCB4A, 0, mcb_bytes('M', 0x0000, 0x04B3, ""));
        b.with_bytes(0xCFFE, 0, mcb_bytes('M', 0x0008, 0x1602, "SC"));
        if (c.stale_headers) {
            b.with_bytes(0xCFFF, 0, mcb_bytes('M', 0x000A, 0x1600, ""));
            b.with_bytes(0xE600, 0, mcb_bytes('M', 0xE601, 0x09FF, "UMB"));
        }
        b.with_bytes(0xE601, 0, mcb_bytes('Z', 0x0000, 0x09FE, ""));
        b.with_device_info(0x0000);
        RunResult r = run_image(b.build());
        ASSERT_EQ(r.exit_code, 0) << r.stop_message;
        EXPECT_EQ(upper_rows(r.output), (std::vector<std::string>{"A000", "CB4A", "CFFE", "E601"}));
        EXPECT_NE(r.output.find(" E601     0000    40928     N/A   Available      [MS-DOS] \r\n"), std::string::npos);
        // MEM: 60,208 bytes free, none used.
        EXPECT_NE(r.output.find("UMB Memory  (Total-Used-Avail-Largest)  60208  -      0  -  60208  -  40944"),
                  std::string::npos);
    }
}

TEST(MapChain, WithoutUpperMemoryTheTotalIsZero)
{
    ImageBuilder b;
    b.with_device_info(0x0000);
    RunResult r = run_image(b.build());
    ASSERT_EQ(r.exit_code, 0) << r.stop_message;
    EXPECT_EQ(MemoryTotals.umb_total, 0);
    EXPECT_EQ(MemoryTotals.umb_free, 0);
}

// The upper totals count upper memory blocks proper: free blocks and what
// programs hold, each with its header. Not DOS's block over video memory
// and ROMs (whatever label or name its DOS gives it), its SC blocks (but
// under the DR-DOS family, whose kernel names its code loaded high SC), a
// page frame or a reserved row.
TEST(MapChain, UpperTotalsLeaveOutVideoRomAndFrame)
{
    struct Case {
        const char* name;
        uint8_t dos_major;
        uint16_t c000_owner;  // the block at C000h, 100h paragraphs
        const char* c000_name;
        bool c000_counts;
        bool dr_dos = false;             // AX=4452h answered
        const char* link_name = "SC";    // the block at 9FFFh over video memory
        const char* link_label = "Reserved   ";
    };
    const Case cases[] = {
        {"a free block counts", 6, 0x0000, "", true},
        {"a program's block counts", 6, 0x4000, "TSR", true},
        {"DOS's SC block, labelled Reserved, does not", 6, 0x0008, "SC", false},
        {"nor under DOS 3, where it is labelled System", 3, 0x0008, "SC", false, false, "SC", "System     "},
        {"DOS's SD block of drivers loaded high counts", 6, 0x0008, "SD", true},
        {"the EMS page frame does not", 6, 0x0008, "FRAME", false},
        {"an unnamed block over video memory does not", 6, 0x0000, "", true, false, "", "System     "},
        {"DR-DOS: the unnamed one, labelled ConfigSys, does not", 6, 0x0000, "", true, true, "",
         "ConfigSys  "},
        {"DR-DOS: the SC one is reserved space", 7, 0x0000, "", true, true, "SC", "Reserved   "},
        {"DR-DOS: its kernel's code loaded high, named SC, counts", 7, 0x0008, "SC", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b = upper_machine();
        b.with_dos_version(c.dos_major, 0);
        b.with_bytes(0x9FFF, 0, mcb_bytes('M', 0x0008, 0x2000, c.link_name));
        b.with_bytes(0xC000, 0, mcb_bytes('M', c.c000_owner, 0x0100, c.c000_name));
        if (c.dos_major < 5) {  // upper memory known through the XMS driver's UMB answer
            XmsSetup xms;
            xms.umb_error = 0xB1;
            b.with_xms(xms);
        }
        if (std::string(c.c000_name) == "FRAME")
            b.with_ems(EmsSetup{0x0C50, 0x40, 0xC000});
        if (c.dr_dos)
            b.answer_int(0x21, {{"ax", 0x4452}}, {{"ax", 0x1072}, {"cf", 0}});
        RunResult r = run_image(b.build());
        ASSERT_EQ(r.exit_code, 0) << r.stop_message;
        const int32_t rest = 0x2010 + 0x3010;  // MOUSE and the last, free block
        EXPECT_EQ(MemoryTotals.umb_total, rest + (c.c000_counts ? 0x1010 : 0));
        EXPECT_EQ(MemoryTotals.umb_free, 0x3010 + (c.c000_counts && c.c000_owner == 0 ? 0x1010 : 0));
        EXPECT_NE(r.output.find(std::string(" A000     0008   131072     N/A   ") + c.link_label), std::string::npos)
            << r.output;
    }
}

// Runs the report on `b` and checks that it got to the end of the map.
void expect_complete(const ImageBuilder& b)
{
    RunResult r = run_image(b.build());
    EXPECT_EQ(r.exit_code, 0) << r.stop_message;
    EXPECT_NE(r.output.find("=======Last Conventional (CNV) Memory Segment======="), std::string::npos);
}

TEST(MapChain, BrokenAndWrappingChainsEnd)
{
    struct Case {
        const char* name;
        void (*scene)(ImageBuilder&);
    };
    const Case cases[] = {
        {"conventional block without a signature",
         [](ImageBuilder& b) { b.with_bytes(0x0304, 0, {'Q'}); }},
        {"upper block running past FFFFh",
         [](ImageBuilder& b) { b.with_bytes(0xC101, 0, mcb_bytes('M', 0x4000, 0xF000, "BIG")); }},
        {"upper block of FFFFh paragraphs",
         [](ImageBuilder& b) { b.with_bytes(0xC000, 0, mcb_bytes('M', 0x0000, 0xFFFF, "")); }},
        {"upper block whose successor would be 10000h",
         [](ImageBuilder& b) { b.with_bytes(0xC000, 0, mcb_bytes('M', 0x4000, 0x3FFF, "")); }},
        {"header in every paragraph of upper memory",
         [](ImageBuilder& b) {
             for (uint32_t s = 0xC000; s < 0x10000; s += 0x100)
                 b.with_bytes(static_cast<uint16_t>(s), 0, std::vector<uint8_t>(0x1000, 'M'));
         }},
        {"chain of empty blocks up to FFF0h",
         [](ImageBuilder& b) {
             for (uint32_t s = 0xC000; s < 0xFFF0; ++s)
                 b.with_bytes(static_cast<uint16_t>(s), 0, mcb_bytes('M', 0x4000, 0, ""));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b = upper_machine();
        c.scene(b);
        expect_complete(b);
    }
}

// Upper memory, and the conventional blocks between DOS and this program,
// made of bytes that are mostly header signatures and small numbers.
TEST(MapChain, RandomBytesGiveACompleteReport)
{
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto next_byte = [&]() -> uint8_t {
            switch (random() % 6) {
            case 0: return 'M';
            case 1: return 'Z';
            case 2: return 0;
            case 3: return static_cast<uint8_t>(random() % 4);
            default: return static_cast<uint8_t>(random());
            }
        };
        ImageBuilder b = upper_machine();
        if (seed % 2)
            b.answer_int(0x2F, {{"ax", 0x1600}}, {{"al", 0x03}});  // Windows enhanced mode
        std::vector<uint8_t> bytes(0x8000);
        for (uint32_t s = 0xA000; s < 0x10000; s += 0x800) {
            for (uint8_t& v : bytes)
                v = next_byte();
            b.with_bytes(static_cast<uint16_t>(s), 0, bytes);
        }
        // The shell's block and its environment, after DOS's first block.
        std::vector<uint8_t> low(0xC9 * 16);
        for (uint8_t& v : low)
            v = next_byte();
        b.with_bytes(0x0304, 0, low);
        expect_complete(b);
    }
}

} // namespace
