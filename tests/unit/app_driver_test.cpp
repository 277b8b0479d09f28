// The report driver: the fixed rows, the walk over the conventional chain,
// the end-of-conventional line, the end of the run and a failed write.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include "core/records.h"
#include "host/sim/sim_run.h"
#include "support/image_builder.h"
#include "support/report_compare.h"

namespace {

std::vector<std::string> lines_of(const std::string& output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(output.substr(start, end - start));
    lines.push_back(output.substr(start));
    return lines;
}

RunResult run(const ImageBuilder& b, std::vector<std::string> switches = {"/N"})
{
    RunOptions o;
    o.switches = std::move(switches);
    return run_image(b.build(), o);
}

// The first segments of the block rows, up to the end-of-conventional line.
std::vector<std::string> conventional_segments(const std::string& output)
{
    std::vector<std::string> segments;
    std::vector<std::string> lines = lines_of(output);
    for (size_t i = 7; i < lines.size() && lines[i].find("=======Last") == std::string::npos; ++i)
        segments.push_back(lines[i].substr(0, 5));
    return segments;
}

TEST(Driver, PageHeaderAndFixedRows)
{
    ImageBuilder b;
    std::vector<std::string> lines = lines_of(run(b).output);
    ASSERT_GE(lines.size(), 7u);
    const char* expected[] = {
        "  MCB     Owner    Size    Parent  (ZepLod v 2.71, Spring 94) - Page 1",
        "Segment  Segment  Bytes   Segment     Type       Owner Name - Cmd Line",
        "-------  ------- -------  ------- -------------  ----------------------",
        "  N/A     0000     1024     N/A   Vector Table   INTERRUPTS",
        "  N/A     0040      256     N/A   System Data    ROM BIOS",
        "  N/A     0050      512     N/A   System Data    MS-DOS",
        "  N/A     0070     7728     N/A   Code/Data      MS-DOS/Devices-Tables",
    };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

TEST(Driver, FixedRowBytesAreNotCutToSixteenBits)
{
    ImageBuilder b;
    b.with_first_mcb(0x1070);
    EXPECT_EQ(lines_of(run(b).output)[6], "  N/A     0070    65536     N/A   Code/Data      MS-DOS/Devices-Tables");
    b.with_first_mcb(0x2000);
    EXPECT_EQ(lines_of(run(b).output)[6], "  N/A     0070   129280     N/A   Code/Data      MS-DOS/Devices-Tables");
}

TEST(Driver, ConventionalWalkStopsAtZOrAtTheTop)
{
    struct Case {
        const char* name;
        std::vector<Block> chain;
        std::vector<std::string> segments;
    };
    const Case cases[] = {
        {"Z short of the top ends the walk",
         {dos_block(0x10, "SD"), program_block("COMMAND", 0x80), free_block(0x20).with_signature('Z'),
          free_block(0x30), own_block()},
         {" 0253", " 0264", " 02E5"}},
        {"M reaching the top ends it too",
         {dos_block(0x10, "SD"), program_block("COMMAND", 0x80), own_block().with_signature('M')},
         {" 0253", " 0264", " 02E5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.with_chain(c.chain);
        EXPECT_EQ(conventional_segments(run(b).output), c.segments);
    }
}

TEST(Driver, EndOfConventionalLineAndAvailableBytes)
{
    struct Case {
        const char* name;
        uint16_t top;
        const char* line;
    };
    const Case cases[] = {
        {"top A000h", 0xA000, " 9FFF   =======Last Conventional (CNV) Memory Segment======="},
        {"top 9FFFh", 0x9FFF, " 9FFE   =======Last Conventional (CNV) Memory Segment======="},
        {"top 8000h", 0x8000, " 7FFF   =======Last Conventional (CNV) Memory Segment======="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder b;
        b.with_top_of_memory(c.top).with_bios_memory_kb(c.top / 64);
        RunResult r = run(b);
        std::vector<std::string> lines = lines_of(r.output);
        size_t i = 7 + conventional_segments(r.output).size();
        ASSERT_LT(i, lines.size());
        EXPECT_EQ(lines[i], c.line);
        uint16_t own_header = static_cast<uint16_t>(b.psp() - 1);
        EXPECT_EQ(MemoryTotals.cnv_available_bytes, (c.top - own_header) * 16);
    }
}

// FreeCOM keeps its transient part and its environment above the program,
// whose PSP then gives a top far below what the BIOS counts: the walk goes on
// to the chain's end below the BIOS's top, and that top ends the line. Free
// conventional memory is still the program's block.
TEST(Driver, BlocksAboveTheProgramUpToTheBiosTop)
{
    struct Case {
        const char* name;
        uint16_t own_top, bios_kb;
        std::vector<Block> above;  // blocks after the program's own
        std::vector<std::string> segments_above;
        const char* line;
    };
    const Case cases[] = {
        {"FreeDOS: the shell's transient part, a free block, its environment", 0x992B, 639,
         {data_block("COMMAND", 0x05E2, "COMMAND"), free_block(0x0090),
          env_block("COMMAND", {"PATH=."}, "", 0x0020).with_name("COMMAND")},
         {" 992B", " 9F0E", " 9F9F"}, " 9FBF   =======Last Conventional (CNV) Memory Segment======="},
        {"the program's block ends at the BIOS's top", 0x9FC0, 639, {},
         {}, " 9FBF   =======Last Conventional (CNV) Memory Segment======="},
        {"DOSBox: one paragraph short, the header linking upper memory", 0x9FFF, 640, {},
         {}, " 9FFE   =======Last Conventional (CNV) Memory Segment======="},
        {"a BIOS top below the program's top changes nothing", 0xA000, 512, {},
         {}, " 9FFF   =======Last Conventional (CNV) Memory Segment======="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Block> chain = {dos_block(0x10, "SD"), program_block("COMMAND", 0x80, ""),
                                    env_block("ZEPLOD", {"PATH=."}, "A:\\ZEPLOD.EXE")};
        const uint16_t own_header = 0x0253 + 0x11 + 0x81 + 0x03;
        uint16_t own_paragraphs = static_cast<uint16_t>(c.own_top - own_header - 1);
        chain.push_back(own_block("ZEPLOD", "", c.above.empty() ? 0 : own_paragraphs));
        chain.insert(chain.end(), c.above.begin(), c.above.end());
        ImageBuilder b;
        b.with_chain(chain).with_top_of_memory(c.own_top).with_bios_memory_kb(c.bios_kb);
        RunResult r = run(b);
        ASSERT_EQ(b.psp() - 1, own_header);
        std::vector<std::string> segments = conventional_segments(r.output);
        ASSERT_GE(segments.size(), 4u);
        std::vector<std::string> above(segments.begin() + 4, segments.end());
        EXPECT_EQ(above, c.segments_above);
        std::vector<std::string> lines = lines_of(r.output);
        EXPECT_EQ(lines.at(7 + segments.size()), c.line);
        EXPECT_EQ(MemoryTotals.cnv_available_bytes, (c.own_top - own_header) * 16);
    }
}

TEST(Driver, EndOfRunOnTheConsoleAndRedirected)
{
    ImageBuilder console;
    RunResult r = run(console);
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_FALSE(r.output.empty());
    EXPECT_EQ(r.output.back(), '\r');  // the last line has no line feed
    EXPECT_EQ(r.output.find('\f'), std::string::npos);
    EXPECT_EQ(r.device_info, 0x00D3);

    ImageBuilder file;
    file.with_device_info(0x0042);
    r = run(file);
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_GE(r.output.size(), 2u);
    EXPECT_EQ(r.output.substr(r.output.size() - 2), "\r\f");
    EXPECT_EQ(r.device_info, 0x0042);
}

// Standard output full after k bytes: exactly the first k bytes stand, the
// run ends with its own code and the console mode is given back.
TEST(Driver, FailedWriteEndsTheRunAtOnce)
{
    ImageBuilder b;
    b.with_device_info(0x0042);
    const std::string full = run(b).output;
    for (uint64_t k : {0ul, 1ul, 70ul, 500ul, static_cast<uint64_t>(full.size() - 1)}) {
        SCOPED_TRACE(k);
        b.with_fail_after(k);
        RunResult r = run(b);
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_EQ(r.output, full.substr(0, k));
        EXPECT_EQ(r.device_info, 0x0042);
        // Said on standard error, which stays the console.
        EXPECT_EQ(r.error_output, "ZEPLOD: the report could not be written (is the disk full?)\r\n");
    }
    b.with_fail_after(full.size());
    RunResult r = run(b);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.error_output, "");
}


// A run that ends by an exception half-way through a line (as a runaway does
// under the read limit of the hostile tests and the fuzzer) leaves bytes in
// the output buffer: the next run in the same process must not print them.
TEST(Driver, RunAfterOneEndedByAnExceptionStartsClean)
{
    ImageBuilder b;
    b.with_xms();
    const std::string clean = run(b).output;

    struct Stopped {};
    RunOptions o;
    o.switches = {"/N"};
    // The HMA request comes after "HMA = Memory Available" is buffered.
    o.on_trace = [](const TraceEvent& e) {
        if (e.kind == TraceKind::call && e.call_kind == CallKind::xms && e.number == 0x01)
            throw Stopped{};
    };
    EXPECT_THROW(run_image(b.build(), o), Stopped);
    EXPECT_SAME_REPORT(clean, run(b).output);
}

} // namespace
