// One software-interrupt call from a few register values: the form most
// calls of the report take. Touches the machine only through the platform.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

// The call below into `r`, with AX and BX in `ax_bx` (BX in the high word)
// and the vector and DX in `vector_dx` (DX above the vector's byte): the DOS
// build passes arguments in three registers only, and the values are mostly
// constants that fold here. The record is a named variable of the caller's,
// never a discarded temporary, which g++ would align to 16 bytes on a stack
// it then has to realign.
void call_int_packed(Regs& r, uint32_t ax_bx, uint32_t vector_dx);

// Makes software interrupt `vector` with AX = ax, BX = bx and DX = dx, DS and
// ES at the program's data segment and every other register 0; returns the
// registers the handler left. One function rather than a record filled at
// each call keeps the DOS code small.
inline Regs call_int(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
{
    Regs r;
    call_int_packed(r, static_cast<uint32_t>(bx) << 16 | ax, static_cast<uint32_t>(dx) << 8 | vector);
    return r;
}
