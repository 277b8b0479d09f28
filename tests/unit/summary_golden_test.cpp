// Whole runs on three small machines, compared byte for byte with the golden
// reports in tests/golden/summary_<machine>_<mode>.txt: on the console with its
// prompts, redirected into a file with padding and form feeds, with and
// without /N. ZEPLOD_UPDATE_GOLDEN=1 rewrites the files from the runs.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "support/image_builder.h"
#include "platform/sim/sim_run.h"
#include "support/report_compare.h"

namespace {

// DOS 5 with no memory drivers at all; the DOS UMB link is refused.
ImageBuilder plain_machine()
{
    return ImageBuilder().with_description("DOS 5, no EMS, no XMS");
}

// An XMS 3.0 driver that has taken all extended memory from the BIOS; the
// HMA is free, A20 on, no UMBs by any interface.
ImageBuilder xms_machine()
{
    XmsSetup xms;
    xms.a20_enabled = true;
    xms.free_kb = 14080;
    xms.largest_kb = 13824;
    return ImageBuilder()
        .with_description("DOS 5, XMS without UMBs")
        .with_bios_ext_memory(0)
        .with_xms(xms);
}

// DOS 5 high in the HMA with UMBs from the XMS driver and the DOS link (the
// top of memory at 9FFFh, where the DOS block over the video area and ROM
// starts), a program and a free block in upper memory, and an EMS 4.0 driver
// with named handles.
ImageBuilder full_machine()
{
    XmsSetup xms;
    xms.a20_enabled = true;
    xms.hma_free = false;          // DOS holds it
    xms.umb_error = 0xB1;          // UMB functions present, none free
    xms.free_kb = 10240;
    xms.largest_kb = 10240;
    xms.free_handles = 28;
    EmsSetup ems;
    ems.total_pages = 0x0100;
    ems.free_pages = 0x00A0;
    ems.max_handles = 64;
    ems.handles = {{0x0000, 0x0018, ""}, {0x0001, 0x0040, "VDISK"}, {0x0002, 0x0020, ""}};
    std::vector<Block> chain = default_chain();
    chain.push_back(dos_block(0x2800, "SC"));                           // 9FFF: up to C800
    chain.push_back(program_block("MOUSE", 0x0400, "COMMAND", " /Y"));  // C800
    chain.push_back(free_block(0x13FE));                                // CC01: up to E000
    return ImageBuilder()
        .with_description("DOS 5 high, XMS with UMBs, EMS 4.0")
        .with_dos_location(0x10)
        .with_buffers_segment(0xFFFF)
        .with_chain(chain)
        .with_top_of_memory(0x9FFF)
        .with_bios_ext_memory(0)
        .with_xms(xms)
        .with_ems(ems)
        .answer_int(0x21, {{"ax", 0x5803}}, {{"cf", 0}})
        .answer_int(0x2F, {{"ax", 0x4A01}}, {{"di", 0xB4E0}, {"cf", 0}});
}

enum class Mode { console, file, console_n, file_n };

struct Case {
    const char* name;  // the golden file is tests/golden/summary_<name>.txt
    ImageBuilder (*machine)();
    Mode mode;
};

const Case cases[] = {
    {"plain_console", plain_machine, Mode::console},
    {"plain_file", plain_machine, Mode::file},
    {"plain_console_n", plain_machine, Mode::console_n},
    {"xms_console", xms_machine, Mode::console},
    {"xms_file", xms_machine, Mode::file},
    {"full_console", full_machine, Mode::console},
    {"full_file", full_machine, Mode::file},
    {"full_console_n", full_machine, Mode::console_n},
    {"full_file_n", full_machine, Mode::file_n},
};

RunResult run_case(const Case& c)
{
    ImageBuilder b = c.machine();
    RunOptions options;
    if (c.mode == Mode::file || c.mode == Mode::file_n)
        b.with_device_info(0x0042);  // a file on drive C
    if (c.mode == Mode::console_n || c.mode == Mode::file_n)
        options.switches = {"/N"};
    // One key per prompt; a key typed ahead must not answer the first one.
    b.with_typed_ahead({0x61}).with_keys({0x0D, 0x20, 0x00, 0x3B, 0x1B});
    return run_image(b.build(), options);
}

TEST(SummaryGolden, WholeReportsMatch)
{
    bool update = std::getenv("ZEPLOD_UPDATE_GOLDEN") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run_case(c);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.stop_message, "");
        std::string golden = std::string("golden/summary_") + c.name + ".txt";
        if (update) {
            std::ofstream(std::string(ZEPLOD_TEST_DATA) + "/" + golden, std::ios::binary) << r.output;
            continue;
        }
        EXPECT_SAME_REPORT(read_test_file(golden), r.output);
    }
}

} // namespace
