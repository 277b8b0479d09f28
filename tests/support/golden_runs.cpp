// The golden runs' machines and switches.
#include "support/golden_runs.h"

#include "support/image_builder.h"
#include "support/machines.h"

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

// DOS 5 high in the HMA, UMBs, EMS 4.0.
ImageBuilder full_machine()
{
    return upper_memory_machine(true);
}

enum class Mode { console, file, console_n, file_n };

struct Case {
    const char* name;  // the golden file is tests/golden/summary_<name>.txt
    ImageBuilder (*machine)();
    Mode mode;
    bool programs = false;  // /P: the owners' table after the summary, a prompt more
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
    {"full_console_p", full_machine, Mode::console, true},
    {"full_file_p", full_machine, Mode::file, true},
    {"plain_console_np", plain_machine, Mode::console_n, true},
};

}  // namespace

std::vector<GoldenRun> golden_runs()
{
    std::vector<GoldenRun> runs;
    for (const Case& c : cases) {
        ImageBuilder b = c.machine();
        RunOptions options;
        if (c.mode == Mode::file || c.mode == Mode::file_n)
            b.with_device_info(0x0042);  // a file on drive C
        if (c.mode == Mode::console_n || c.mode == Mode::file_n)
            options.switches = {"/N"};
        if (c.programs)
            options.switches.push_back("/P");
        // One key per prompt; a key typed ahead must not answer the first one.
        b.with_typed_ahead({0x61});
        if (c.programs)
            b.with_keys({0x0D, 0x20, 0x00, 0x3B, 0x0D, 0x1B});
        else
            b.with_keys({0x0D, 0x20, 0x00, 0x3B, 0x1B});
        runs.push_back(GoldenRun{c.name, b.build(), options});
    }
    return runs;
}

