// One software-interrupt call from a few register values; see call_int.h.
#include "platform/call_int.h"

static Regs call_int_regs;

const Regs& call_int_packed(uint32_t ax_bx, uint32_t vector_dx)
{
    Regs& r = call_int_regs;
    r = machine_regs(static_cast<uint16_t>(ax_bx));
    r.bx = static_cast<uint16_t>(ax_bx >> 16);
    r.dx = static_cast<uint16_t>(vector_dx >> 8);
    machine_int(static_cast<uint8_t>(vector_dx), r);
    return r;
}
