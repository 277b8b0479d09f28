// The summary lines after the XMS section. Reads SystemFacts, MemoryTotals
// and the program's own environment block; asks INT 2Fh AX=4A01h.
#include "app/summary_lines.h"
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "layout/mcb.h"
#include "layout/psp.h"
#include "platform/machine.h"
#include "platform/note.h"

// The location name of a segment and its four digits: "UMB - C800".
static void out_location(uint16_t segment)
{
    out_text(location_name(segment));
    out_text(" - ");
    out_hex_word(segment);
}

// The first free byte of the HMA, from INT 2Fh AX=4A01h (DI); FFFFh for
// none. DI goes in as FFFFh: a handler that does not know the call returns
// with the registers untouched and carry as it was, and must read as an
// error, not as whatever DI held.
static uint16_t dos_hma_usage()
{
    Regs r = machine_regs(0x4A01);
    r.di = 0xFFFF;
    machine_int(0x2F, r);
    return carry(r) ? 0xFFFF : r.di;
}

// Where DOS keeps its disk buffers, and for DOS in the HMA how much of it it
// uses (the buffers may lie elsewhere). The flag tests are for equality: 18h
// falls to CNV.
static void dos_location_line()
{
    out_text("       DOS Location  (Disk Buffers)      ");
    uint8_t flags = SystemFacts.dos_location_flags;
    uint16_t buffers = SystemFacts.dos_buffers_segment;
    // DOS 1 (or no version at all) with no location flags: the place alone.
    bool bare = SystemFacts.dos_major <= 1 && flags == 0;
    bool in_umb = !bare && buffers > SystemFacts.top_of_cnv && buffers < 0xFFFF;
    bool in_rom = !in_umb && flags == dos_location_rom;
    const char* place = "CNV";
    if (in_umb)
        place = "UMB";
    else if (in_rom)
        place = "ROM";
    else if (flags == dos_location_hma && !SystemFacts.dos_buffers_low)
        place = "HMA";  // DOS in the HMA, and its buffers with it
    out_text(place);
    if (bare) {
        new_line();
        return;
    }
    if (!in_rom) {  // ROM is followed by the tag directly
        out_text(" - ");
        out_hex_word(buffers);
        out_text(" - ");
    }
    out_text(SystemFacts.dos_tag);
    out_text(" [");
    out_text(SystemFacts.dos_version_text);
    out_char(']');
    new_line();

    if (SystemFacts.dos_major > 4 && flags == dos_location_hma && !SystemFacts.dr_dos) {
        out_text("       DOS HMA Usage               ");
        uint16_t usage = dos_hma_usage();
        if (usage == 0xFFFF) {
            out_text("Error in INT 2F, AX=4A01h");
        } else {
            // The HMA begins at FFFF:0010h: DOS uses the bytes below DI from there.
            machine_note(note_dos_hma_bytes, static_cast<uint16_t>(usage - 0x10));
            out_decimal(static_cast<uint16_t>(usage - 0x10), 5);
            out_text(" bytes");
        }
        new_line();
    }
}

// A figure of the XMS, UMB and extended memory lines in its six columns,
// then the text that follows it.
static void out_figure(int32_t value, const char* after)
{
    out_decimal(value, 6);
    out_text(after);
}

const char* location_name(uint16_t segment)
{
    if (segment == 0xFFFF)
        return "HMA";
    if (segment >= 0xF000)
        return "ROM";
    if (segment > SystemFacts.top_of_cnv)
        return "UMB";
    return "CNV";
}

void summary_lines()
{
    out_text("       DOS List of Lists Location        ");
    out_location(SystemFacts.lol.segment);
    new_line();

    if (SystemFacts.int2e_segment > SystemFacts.shell_segment)
        SystemFacts.shell_segment = SystemFacts.int2e_segment;
    out_text("       SHELL Location                    ");
    out_location(SystemFacts.shell_segment);
    out_text(" - ");
    out_text(SystemFacts.shell_tag);
    new_line();

    dos_location_line();
    new_line();

    if (SystemFacts.bios_config_ok) {
        SystemFacts.ext_total_kb =
            static_cast<uint16_t>(SystemFacts.ext_total_kb - SystemFacts.xms_total_kb);  // low words
        if (SystemFacts.xms_present) {
            // A total below the free figure would wrap the Used figure.
            if (SystemFacts.xms_total_kb < SystemFacts.xms_free_kb)
                SystemFacts.xms_total_kb = SystemFacts.xms_free_kb;
            out_text("   XMS Free Memory Handles                ");
            out_figure(SystemFacts.xms_free_handles, "");
            new_line();
            out_text("   XMS Memory  (Total-Used-Avail-Largest) ");
            out_figure(SystemFacts.xms_total_kb, "k - ");
            out_figure(static_cast<int32_t>(SystemFacts.xms_total_kb - SystemFacts.xms_free_kb), "k - ");
            out_figure(SystemFacts.xms_free_kb, "k - ");
            out_figure(SystemFacts.xms_largest_kb, "k");
            new_line();
        }
    }

    if (SystemFacts.umb_present) {
        // Byte counts, without a unit letter.
        out_text("   UMB Memory  (Total-Used-Avail-Largest) ");
        out_figure(MemoryTotals.umb_total, "  - ");
        out_figure(MemoryTotals.umb_total - MemoryTotals.umb_free, "  - ");
        out_figure(MemoryTotals.umb_free, "  - ");
        out_figure(MemoryTotals.umb_largest, "");
        new_line();
        out_text("   Std Extended Memory (Total-Used-Avail) ");
        out_figure(SystemFacts.ext_total_kb, "k - ");
        out_figure(static_cast<uint16_t>(SystemFacts.ext_total_kb - SystemFacts.ext_avail_kb), "k - ");
        out_figure(SystemFacts.ext_avail_kb, "k");
        new_line();
    }
    new_line();

    out_text("   Available Conventional (CNV) Memory ");
    out_decimal(MemoryTotals.cnv_available_bytes - 16, 7);
    out_text(" bytes");
    new_line();

    uint16_t environment = machine_word(SystemFacts.own_psp, psp_environment_offset);
    uint16_t environment_bytes =
        static_cast<uint16_t>(mcb_size(uint16_t(environment - 1)) << 4);
    out_text("           + Current Environment       ");
    out_decimal(environment_bytes, 7);
    out_text(" bytes");
    new_line();

    // The total does not take off the 16 bytes the available line does. After
    // the point stand tenths of a KB: 615,400 bytes read 600.9k.
    int32_t total = environment_bytes + MemoryTotals.cnv_available_bytes;
    out_text("                           Total       ");
    out_decimal(total, 7);
    out_text(" bytes  (");
    out_decimal(total / 1024);
    out_char('.');
    out_decimal(static_cast<int16_t>(total % 1024) * 10 / 1024);
    out_text("k)");

    if (!(SystemFacts.ems_present && SystemFacts.xms_present))
        new_line();
    if (!SystemFacts.ems_present) {
        out_text("  NO EMS driver found");
        if (!SystemFacts.xms_present)
            new_line();
    }
    if (!SystemFacts.xms_present)
        out_text("  NO XMS driver found");
}
