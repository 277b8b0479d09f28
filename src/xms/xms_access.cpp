// Calls into the XMS driver; writes only the XMS fields of SystemFacts and
// touches the machine only through the driver's entry point.
#include "xms/xms_access.h"
#include "core/records.h"
#include "platform/machine.h"

constexpr uint16_t umb_probe_paragraphs = 0xFFFF;
constexpr uint16_t probe_block_kb = 1;

// The registers of the last call below: every call writes them anew.
static Regs xms_regs;

// Calls XMS function `function` (AH; AL is 0) with DX = dx; returns the
// driver's answer.
static const Regs& xms_call(uint8_t function, uint16_t dx)
{
    Regs& r = xms_regs;
    r = machine_regs(static_cast<uint16_t>(function) << 8);
    r.dx = dx;
    machine_xms(SystemFacts.xms_entry, r);
    return r;
}

bool xms_ready()
{
    SystemFacts.xms_result = 1;
    SystemFacts.xms_error = 0;
    if (SystemFacts.xms_present)
        return true;
    SystemFacts.xms_result = 0;
    SystemFacts.xms_error = xms_not_implemented;
    return false;
}

void xms_get_version()
{
    xms_regs = machine_regs(0x0000);
    const Regs& r = SystemFacts.xms_present ? xms_call(0x00, 0) : xms_regs;
    SystemFacts.hma_exists = r.dl;
    SystemFacts.xms_version = r.ax;
    SystemFacts.xms_revision = r.bx;
}

// 01h and 02h: BL is undefined after a success, so it is kept only when it
// holds an error code; otherwise the 0 of xms_ready stays.
static void xms_hma_call(uint8_t function, uint16_t dx)
{
    if (!xms_ready())
        return;
    const Regs& r = xms_call(function, dx);
    SystemFacts.xms_result = r.ax;
    if (r.bl >= xms_first_error)
        SystemFacts.xms_error = r.bl;
}

void xms_request_hma(uint16_t size) { xms_hma_call(0x01, size); }

void xms_release_hma() { xms_hma_call(0x02, 0); }

void xms_query_a20()
{
    if (!xms_ready())
        return;
    const Regs& r = xms_call(0x07, 0);
    SystemFacts.xms_result = r.ax;
    SystemFacts.xms_error = r.bl;
}

// AH=88h of a 3.0 driver: EAX the largest free block and EDX the free total
// in KB, ECX the highest address; true when it answered (BL 0). HIMEM 2.07
// refuses it with 80h.
static bool xms_query_any_free()
{
    if (SystemFacts.xms_version < 0x0300)
        return false;
    return xms_call(0x88, 0).bl == 0;
}

uint32_t xms_highest_kb()
{
    const Regs& r = xms_regs;
    if (!SystemFacts.xms_present || !xms_query_any_free())
        return 0;
    const uint32_t top = (uint32_t{r.cx_high} << 16 | r.cx) + 1;
    return top > 0x100000 ? (top - 0x100000) >> 10 : 0;
}

void xms_query_free()
{
    if (!xms_ready())
        return;
    SystemFacts.xms_largest_kb = 0;
    SystemFacts.xms_result = 0;
    const Regs& r = xms_regs;
    // Past 64 MB only AH=88h counts right; AH=08h's words stand for a 2.0
    // driver or a refusal (and its upper halves are not looked at).
    const bool wide = xms_query_any_free();
    if (!wide)
        xms_call(0x08, 0);
    SystemFacts.xms_result = r.dx;        // total free KB
    SystemFacts.xms_free_kb = wide ? uint32_t{r.dx_high} << 16 | r.dx : r.dx;
    SystemFacts.xms_largest_kb = wide ? uint32_t{r.ax_high} << 16 | r.ax : r.ax;  // largest free block KB
    if (r.bl >= xms_first_error) {
        SystemFacts.xms_error = r.bl;
        return;
    }
    SystemFacts.xms_free_handles = 0;
    xms_call(0x09, probe_block_kb);
    SystemFacts.xms_error = r.bl;
    if (r.ax == 0)
        return;                           // A0h no memory, A1h no handle
    const uint16_t handle = r.dx;
    xms_call(0x0E, handle);
    SystemFacts.xms_error = r.bl;
    const uint8_t handles = r.bl;
    const uint16_t answered = r.ax;
    xms_call(0x0A, handle);
    if (answered != 0) {
        // BL of 0Eh counted the free handles while the probe block held one;
        // once the block is given back, its handle is free too: 255 and
        // that one are 256, a count that no longer fits the byte.
        SystemFacts.xms_error = 0;
        SystemFacts.xms_free_handles = static_cast<uint16_t>(handles + (r.ax != 0));
    }
}

void xms_probe_umb()
{
    SystemFacts.xms_result = 0;
    SystemFacts.xms_error = xms_not_implemented;
    if (!SystemFacts.xms_present)
        return;
    const Regs& r = xms_call(0x10, umb_probe_paragraphs);
    SystemFacts.xms_result = r.ax;
    SystemFacts.xms_error = r.bl;
}

bool xms_umb_answered()
{
    if (!SystemFacts.xms_present)
        return false;
    xms_probe_umb();
    return SystemFacts.xms_error != xms_not_implemented;
}

bool xms_umb_reported()
{
    if (!SystemFacts.xms_present)
        return false;
    xms_probe_umb();
    return SystemFacts.xms_error >= xms_first_umb_code;
}
