// One software-interrupt call from a few register values; see call_int.h.
#include "platform/call_int.h"

static Regs call_int_regs;

const Regs& call_int_packed(uint32_t vector_ax, uint32_t bx_dx)
{
    Regs& r = call_int_regs;
    r = machine_regs(static_cast<uint16_t>(vector_ax >> 8));
    r.bx = static_cast<uint16_t>(bx_dx);
    r.dx = static_cast<uint16_t>(bx_dx >> 16);
    machine_int(static_cast<uint8_t>(vector_ax), r);
    return r;
}

// Not inlined: each caller would load the 0 itself.
__attribute__((noinline)) const Regs& call_int_ax(uint32_t vector_ax)
{
    return call_int_packed(vector_ax, 0);
}
