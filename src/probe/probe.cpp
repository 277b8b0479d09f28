// The system probe: asks DOS, the BIOS, the multiplex interrupt and the
// memory drivers what the machine holds, in a fixed order; prints nothing.
#include "core/pager.h"
#include "core/records.h"
#include "core/text.h"
#include "layout/bios_data.h"
#include "layout/list_of_lists.h"
#include "layout/mcb.h"
#include "layout/psp.h"
#include "platform/call_int.h"
#include "platform/machine.h"
#include "probe/detect.h"
#include "probe/probe.h"
#include "probe/shell.h"
#include "xms/xms_access.h"

static uint16_t lol_word(int16_t delta)
{
    return machine_word(SystemFacts.lol.segment, static_cast<uint16_t>(SystemFacts.lol.offset + delta));
}

// INT 21h AX=3000h; from DOS 5 on AX=3306h adds the location byte in DH.
// The true version of 3306h is not used: the report shows what 3000h says.
// The OEM number FreeDOS's kernel gives in BH.
constexpr uint8_t freedos_oem = 0xFD;

static void dos_version_query()
{
    const Regs& r = call_int(0x21, 0x3000);
    SystemFacts.dos_major = r.al;
    SystemFacts.dos_minor = r.ah;
    if (r.bh == freedos_oem) {
        SystemFacts.dos_name = "FreeDOS";
        SystemFacts.dos_tag = "[FreeDOS] ";
    }
    SystemFacts.dos_location_flags = 0;
    if (SystemFacts.dos_major >= 5)
        SystemFacts.dos_location_flags = call_int(0x21, 0x3306).dh;
}

// The decimal digits of `value`, without leading zeros.
static void append_decimal(ShortText<5>& t, uint8_t value)
{
    if (value >= 10)
        append_decimal(t, static_cast<uint8_t>(value / 10));
    t.append(static_cast<char>('0' + value % 10));
}

static void version_text()
{
    ShortText<5>& t = SystemFacts.dos_version_text;
    t.clear();
    append_decimal(t, SystemFacts.dos_major);
    t.append('.');
    append_decimal(t, SystemFacts.dos_minor);
}

static void list_of_lists()
{
    const Regs& r = call_int(0x21, 0x5200);
    SystemFacts.lol.segment = r.es;
    SystemFacts.lol.offset = r.bx;
    SystemFacts.first_mcb = lol_word(lol_first_mcb_offset);
    uint16_t candidate = lol_word(lol_current_buffer_offset);
    if (SystemFacts.dos_major == 2)
        candidate = lol_word(lol_buffers_dos2_offset);
    else if ((SystemFacts.dos_major == 3 || SystemFacts.dos_major == 4) && SystemFacts.dr_dos)
        candidate = lol_word(lol_buffers_dos31_offset);
    // From DOS 5 on the buffer record says whether the buffers are in the
    // HMA: DOS=HIGH alone does not put them there, and BUFFERS that do not
    // fit stay low (MS-DOS 6.22 with 40 keeps them in its first block).
    const uint16_t record_offset = lol_word(lol_buffer_info_offset);
    const uint16_t record_segment = lol_word(lol_buffer_info_offset + 2);
    const bool low = SystemFacts.dos_major >= 5 && !SystemFacts.dr_dos && (record_offset | record_segment) &&
                     machine_byte(record_segment, record_offset + buffer_record_in_hma_offset) != 1;
    SystemFacts.dos_buffers_low = low;
    // FFFFh means buffers in the HMA, but FreeDOS leaves it there without
    // one: from DOS 5 on, where DOS says whether it is in the HMA, the
    // buffers are found through their record instead.
    if (candidate == 0xFFFF) {
        if (!low && (SystemFacts.dos_major < 5 || SystemFacts.dos_location_flags & dos_location_hma))
            SystemFacts.dos_location_flags = dos_location_hma;
        else
            candidate = machine_word(record_segment, record_offset + 2);
    }
    SystemFacts.dos_buffers_segment = candidate;
}

void probe_system()
{
    SystemFacts.own_psp = machine_own_psp();
    xms_detect();  // sets xms_present
    SystemFacts.umb_via_xms = xms_umb_answered();
    SystemFacts.umb_present = xms_umb_reported();
    SystemFacts.windows_std_real = windows_std_real_mode();
    SystemFacts.windows_enhanced = windows_enhanced_mode();
    xms_get_version();
    SystemFacts.ems_present = ems_detect();
    SystemFacts.ems_frame_segment = SystemFacts.ems_present ? ems_page_frame() : 0;

    SystemFacts.mono_display = machine_word(bios_data_segment, bios_crtc_port_offset) == bios_mono_crtc_port;
    compute_page_geometry();
    // The top of conventional memory is where the program's block ends, or
    // the BIOS's top when blocks lie above it: FreeCOM keeps its transient
    // part and environment there. DOSBox ends the program's block one
    // paragraph short of the BIOS's top, at the header that links upper memory.
    const uint16_t own_top = machine_word(SystemFacts.own_psp, psp_top_of_memory_offset);
    const uint16_t bios_kb = machine_word(bios_data_segment, bios_memory_kb_offset);
    SystemFacts.own_top = own_top;
    SystemFacts.top_of_cnv = own_top;
    if (bios_kb <= 640 && own_top + 1 < bios_kb * 64)
        SystemFacts.top_of_cnv = static_cast<uint16_t>(bios_kb * 64);

    const uint16_t int2e_segment = call_int(0x21, 0x352E).es;
    SystemFacts.int2e_segment = int2e_segment;
    SystemFacts.shell_segment = int2e_segment;

    dos_version_query();
    version_text();
    probe_own_name();
    probe_shell();
    probe_dos_flavour();
    probe_command_processor();
    umb_decision();
    list_of_lists();
    probe_own_parent_shell();
    probe_extended_memory();

    SystemFacts.first_mcb_owner = mcb_owner(SystemFacts.first_mcb);
    BlockWalk.cursor = SystemFacts.first_mcb;
}
