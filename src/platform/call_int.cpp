// One software-interrupt call from a few register values; see call_int.h.
#include "platform/call_int.h"

Regs call_int(uint8_t vector, uint16_t ax, uint16_t bx, uint16_t dx)
{
    Regs r = machine_regs(ax);
    r.bx = bx;
    r.dx = dx;
    machine_int(vector, r);
    return r;
}
