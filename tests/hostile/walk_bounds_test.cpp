// The bounds of the report's walks, each pinned by a machine that shows it:
// the chain walk does not wrap past FFFFh into low memory, the upper walk
// stops at FFF0h, the environment scan stops at its block's size, and a
// whole run reads no more memory than its machine needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "hostile/hostile_run.h"
#include "support/image_builder.h"
#include "support/machines.h"

namespace {

// A header with an owner, a size and a name, as DOS lays one.
std::vector<uint8_t> header(char signature, uint16_t owner, uint16_t paragraphs, const std::string& name)
{
    std::vector<uint8_t> h{static_cast<uint8_t>(signature), static_cast<uint8_t>(owner),
                           static_cast<uint8_t>(owner >> 8), static_cast<uint8_t>(paragraphs),
                           static_cast<uint8_t>(paragraphs >> 8), 0, 0, 0};
    for (size_t i = 0; i < 8; ++i)
        h.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    return h;
}

CheckedRun report_into_a_file(ImageBuilder machine)
{
    RunOptions options;
    options.switches = {"/N"};
    return checked_run(machine.with_device_info(0x0002).build(), options);
}

// The List of Lists says the chain starts at FFF0h, where no header is:
// the walk steps past FFFFh and ends. Wrapped to 16 bits it would go on
// from the bottom of memory, over the real chain, again and again.
ImageBuilder chain_past_ffff()
{
    ImageBuilder b;
    b.with_word(0x0116, 0x0026 - 2, 0xFFF0);
    return b;
}

// Upper memory whose last block ends at FFF0h, where a header of a
// program waits.
ImageBuilder upper_chain_to_fff0()
{
    std::vector<Block> chain = default_chain();
    chain.push_back(dos_block(static_cast<uint16_t>(0xC800 - 0x9FFF - 1), "SC"));
    chain.push_back(program_block("UMBTSR", 0x0100, "COMMAND", " /U"));
    chain.push_back(free_block(static_cast<uint16_t>(0xFFF0 - 0xC901 - 1)).with_signature('M'));
    ImageBuilder b;
    b.with_top_of_memory(0x9FFF).with_chain(chain).answer_int(0x21, {{"ax", 0x5803}}, {{"cf", 0}});
    b.with_bytes(0xFFF0, 0, header('Z', static_cast<uint16_t>(b.block_segment("UMBTSR") + 1), 0x0000, "TOPMOST"));
    return b;
}

// A TSR whose environment block (one paragraph) holds no double zero, nor
// do the 60 KB after it: the scan stops at the block's end.
ImageBuilder environment_without_end()
{
    std::vector<Block> chain = default_chain();
    chain.insert(chain.end() - 2, program_block("RESIDENT", 0x0040, "COMMAND"));
    ImageBuilder b;
    b.with_chain(chain);
    const uint16_t env = 0x8000;
    b.with_word(static_cast<uint16_t>(b.block_segment("RESIDENT") + 1), 0x2C, env);
    b.with_bytes(env - 1, 0, header('M', static_cast<uint16_t>(b.block_segment("RESIDENT") + 1), 0x0001, ""));
    b.with_text(env, 0, std::string(0xF000, 'A'));
    return b;
}

TEST(WalkBounds, EachWalkStopsWhereItMust)
{
    // Each machine's honest run reads 300 to 500 bytes; a scan past a bound reads far more.
    constexpr uint64_t reads_at_most = 2000;
    struct Case {
        const char* name;
        ImageBuilder machine;
        const char* shown;      // in the report
        const char* not_shown;  // nowhere in it
    };
    const Case cases[] = {
        {"a chain that starts at FFF0h ends past FFFFh", chain_past_ffff(),
         "=======Last Conventional (CNV) Memory Segment=======", "\n 0253 "},
        {"the upper walk stops at FFF0h", upper_chain_to_fff0(), "UMBTSR", "\n FFF0 "},
        {"the environment scan stops at its block's end", environment_without_end(), "RESIDENT", "AAAA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckedRun r = report_into_a_file(c.machine);
        EXPECT_EQ(r.problem, "") << trace_tail(r.result, 8);
        EXPECT_NE(r.result.output.find(c.shown), std::string::npos) << r.result.output;
        EXPECT_EQ(r.result.output.find(c.not_shown), std::string::npos) << r.result.output;
        EXPECT_LE(r.result.memory_reads, reads_at_most);
    }
}

// What honest runs read in all: 290 to 490 bytes on these machines (a row
// reads its header, its owner's name and a few bytes of its PSP). Four
// times that is allowed; a walk that reads a segment's worth more for each
// row, or goes over the chain twice, shows here.
TEST(WalkBounds, AWholeRunReadsWhatItsMachineNeeds)
{
    constexpr uint64_t reads_at_most = 2000;
    std::vector<std::pair<std::string, MachineImage>> machines = {
        {"the default machine", ImageBuilder().with_device_info(0x0002).build()},
        {"XMS, EMS and upper memory", upper_memory_machine(false).with_device_info(0x0002).build()},
        {"DOS in the HMA", upper_memory_machine(true).with_device_info(0x0002).build()},
    };
    for (const char* capture : {"dosbox-default", "dosbox-no-umb", "dosbox-dos330", "dosbox-drdos"})
        machines.push_back({capture, load_image_file(std::string(ZEPLOD_TEST_DATA) + "/captures/" + capture + ".json")});
    for (const auto& m : machines) {
        SCOPED_TRACE(m.first);
        RunOptions options;
        options.switches = {"/N"};
        CheckedRun r = checked_run(m.second, options);
        EXPECT_EQ(r.problem, "");
        EXPECT_LE(r.result.memory_reads, reads_at_most);
    }
}

}  // namespace
