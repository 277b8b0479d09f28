// The machines and faults of the fault loops.
#include "hostile/fault_machines.h"

#include <set>
#include "host/sim/sim_run.h"
#include "host/sim/trace.h"
#include "support/machines.h"

namespace {

// DOS 5 without memory drivers on the console, keys typed ahead of the
// prompts and an extended key among them.
ImageBuilder no_drivers()
{
    return ImageBuilder().with_typed_ahead({'x', 0x00, 0x3B}).with_keys({0x00, 0x44, 0x0D, ' '});
}

// An XMS 3.0 driver that took all extended memory; the HMA is free.
ImageBuilder xms_only()
{
    XmsSetup xms;
    xms.a20_enabled = true;
    xms.free_kb = 14080;
    xms.largest_kb = 13824;
    return ImageBuilder().with_bios_ext_memory(0).with_xms(xms);
}

// XMS with UMBs and the DOS link, a free HMA, EMS 4.0, upper memory in use.
ImageBuilder full_machine()
{
    return upper_memory_machine(false);
}

}  // namespace

const std::vector<FaultMachine> fault_machines = {
    {"NoDriversConsole", "no drivers, console with keys", no_drivers, 0x00D3, {}},
    {"XmsOnlyFile", "XMS only, into a file", xms_only, 0x0002, {}},
    {"FullFile", "XMS, EMS 4.0 and UMBs, into a file", full_machine, 0x0002, {}},
    {"FullConsole", "XMS, EMS 4.0 and UMBs, console", full_machine, 0x00D3, {}},
    {"FullPrinterLongPages", "XMS, EMS 4.0 and UMBs, to the printer, long pages", full_machine, 0x80C0, {"/L"}},
};

const std::vector<Fault> faults = {
    {"INT 21h, invalid function", CallKind::interrupt, 0x21, 0x0001},
    {"INT 21h, access denied", CallKind::interrupt, 0x21, 0x0005},
    {"INT 2Fh", CallKind::interrupt, 0x2F, 0x0001},
    {"INT 15h, not supported", CallKind::interrupt, 0x15, 0x0086},
    {"INT 15h, invalid command", CallKind::interrupt, 0x15, 0x0080},
    {"INT 67h, internal error", CallKind::interrupt, 0x67, 0x0080},
    {"INT 67h, handle not found", CallKind::interrupt, 0x67, 0x0083},
    {"INT 67h, function not defined", CallKind::interrupt, 0x67, 0x0084},
    {"XMS, not implemented", CallKind::xms, 0, 0x0080},
    {"XMS, general driver error", CallKind::xms, 0, 0x008E},
    {"XMS, HMA in use", CallKind::xms, 0, 0x0091},
    {"XMS, all memory allocated", CallKind::xms, 0, 0x00A0},
    {"XMS, all handles in use", CallKind::xms, 0, 0x00A1},
};

MachineImage image_of(const FaultMachine& m)
{
    return m.build().with_device_info(m.device_info).build();
}

RunOptions options_of(const FaultMachine& m)
{
    RunOptions options;
    options.switches = m.switches;
    return options;
}

std::vector<size_t> output_cuts(const RunResult& clean, bool every_byte)
{
    std::set<size_t> cuts{clean.output.size()};
    size_t at = 0;
    for (const TraceEvent& e : clean.trace) {
        if (e.kind != TraceKind::stdout_write || e.asked == 0)
            continue;
        cuts.insert({at, at + 1, at + e.asked / 2, at + e.asked - 1});
        at += e.asked;
    }
    if (every_byte)
        for (size_t k = 0; k < clean.output.size(); ++k)
            cuts.insert(k);
    return std::vector<size_t>(cuts.begin(), cuts.end());
}
