// Memory managers, UMBs, Windows and extended memory. Only asks: the DOS UMB
// link is the one state changed, and it is set back at once.
#include "probe/detect.h"
#include "core/records.h"
#include "layout/device_header.h"
#include "layout/list_of_lists.h"
#include "platform/call_int.h"
#include "platform/machine.h"
#include "xms/xms_access.h"

constexpr uint8_t cmos_index_port = 0x70;
constexpr uint8_t cmos_data_port = 0x71;
constexpr uint8_t cmos_ext_memory_low = 0x17;
constexpr uint8_t cmos_ext_memory_high = 0x18;

static const char ems_device_name[device_name_length] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};

bool xms_detect()
{
    SystemFacts.xms_present = 0;
    if (call_int(0x2F, 0x4300).al != 0x80)
        return false;
    const Regs& r = call_int(0x2F, 0x4310);
    SystemFacts.xms_entry.offset = r.bx;
    SystemFacts.xms_entry.segment = r.es;
    SystemFacts.xms_present = 1;
    return true;
}

// INT 2Fh AX=4680h: Windows standard or real mode answers with AX = 0.
bool windows_std_real_mode()
{
    return call_int(0x2F, 0x4680).ax == 0;
}

// INT 2Fh AX=1600h: AL 00h or 80h means no enhanced-mode Windows; any other
// value (a version, or 01h/FFh for Windows/386 2.x) means it runs.
bool windows_enhanced_mode()
{
    const uint8_t al = call_int(0x2F, 0x1600).al;
    return al != 0x00 && al != 0x80;
}

// The EMS driver is a character device: its header starts its segment, so
// the name lies at offset 0Ah of the INT 67h vector's segment, wherever the
// vector's offset points.
bool ems_detect()
{
    const uint16_t segment = call_int(0x21, 0x3567).es;
    for (uint16_t i = 0; i < sizeof ems_device_name; ++i)
        if (machine_byte(segment, device_name_offset + i) != static_cast<uint8_t>(ems_device_name[i]))
            return false;
    return true;
}

uint16_t ems_page_frame()
{
    const Regs& r = call_int(0x67, 0x4100);
    return r.ah == 0 ? r.bx : 0;
}

// Sets the DOS 5 UMB link to `state` (0 unlinked, 1 linked); true on success.
static bool set_umb_link(uint16_t state) { return !carry(call_int(0x21, 0x5803, state)); }

bool dos_umb_link_test()
{
    if (SystemFacts.dos_major < 5)
        return false;
    const uint16_t state = call_int(0x21, 0x5802).al;
    if (!set_umb_link(1))
        return false;                  // nothing was changed
    set_umb_link(state);
    return true;
}

void umb_decision()
{
    // Each flag is 0 or 1: UMBs are present when any of the three says so.
    SystemFacts.umb_link_ok = dos_umb_link_test();
    SystemFacts.umb_present =
        static_cast<uint8_t>(SystemFacts.umb_present | SystemFacts.umb_link_ok | SystemFacts.umb_via_xms);
}

// Extended memory in KB as the CMOS setup holds it (registers 18h:17h).
static uint16_t cmos_ext_memory_kb()
{
    machine_port_out(cmos_index_port, cmos_ext_memory_high);
    const uint8_t high = machine_port_in(cmos_data_port);
    machine_port_out(cmos_index_port, cmos_ext_memory_low);
    const uint8_t low = machine_port_in(cmos_data_port);
    return static_cast<uint16_t>(high << 8 | low);
}

// INT 15h AX=E801h: KB from 1 MB to 16 MB in AX (3C00h at most), 64 KB
// blocks above 16 MB in BX; some BIOSes answer in CX and DX. 0 without an
// answer (a handler that does not know it leaves AX as it went in).
static uint32_t bios_e801_kb()
{
    const Regs& r = call_int(0x15, 0xE801);
    uint16_t kb = r.ax;
    uint16_t blocks = r.bx;
    if ((kb | blocks) == 0) {
        kb = r.cx;
        blocks = r.dx;
    }
    if (carry(r) || kb > 0x3C00)
        return 0;
    return kb + uint32_t{blocks} * 64;
}

// The standard extended memory line shows the 16-bit total less the XMS
// total: what the BIOS has left. Not inlined: each way to the total would
// get a copy of it.
__attribute__((noinline)) static void store_extended_totals(uint32_t total)
{
    SystemFacts.ext_total_kb = static_cast<uint16_t>(total);
    SystemFacts.xms_total_kb = total - SystemFacts.ext_avail_kb;
    if (total <= 0xFFFF)  // a word, as DOS and the CMOS count: modulo 64K
        SystemFacts.xms_total_kb = static_cast<uint16_t>(SystemFacts.xms_total_kb);
}

// Only a BIOS that knows INT 15h AH=C0h is asked about extended memory at
// all; AH=88h gives what an XMS driver has left to the BIOS, and the rest of
// the total is taken to be XMS. The total comes from DOS 4 and later, else
// (FreeDOS leaves the List of Lists word at 0) from the highest address a
// 3.0 driver gives, from INT 15h AX=E801h, and last from the CMOS, whose
// figure counts the 128 KB that SeaBIOS keeps for itself.
void probe_extended_memory()
{
    if (carry(call_int(0x15, 0xC000)))
        return;
    SystemFacts.bios_config_ok = 1;
    const Regs& r = call_int(0x15, 0x8800);
    if (!carry(r))
        SystemFacts.ext_avail_kb = r.ax;
    uint32_t total = 0;
    if (SystemFacts.dos_major >= 4)
        total = machine_word(SystemFacts.lol.segment, SystemFacts.lol.offset + lol_ext_memory_kb_offset);
    if (total == 0)
        total = xms_highest_kb();
    if (total == 0)
        total = bios_e801_kb();
    if (total == 0)
        total = cmos_ext_memory_kb();
    store_extended_totals(total);
}
