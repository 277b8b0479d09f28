// One software-interrupt call from a few register values: the form most
// calls of the report take. Touches the machine only through the platform.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

// The call below, with the vector and AX in `vector_ax` (AX above the
// vector's byte) and BX and DX in `bx_dx` (DX in the high word): the DOS
// build passes arguments in three registers only, and the values are mostly
// constants that fold here. Most calls have BX and DX 0, and a second
// argument of 0 is the shortest to load.
const Regs& call_int_packed(uint32_t vector_ax, uint32_t bx_dx);

// Makes software interrupt `vector` with AX = ax, BX = bx and DX = dx, DS and
// ES at the program's data segment and every other register 0; returns the
// registers the handler left. They are one record that every call writes
// anew, so a caller reads what it needs before its next call: no caller then
// keeps a record of its own on the stack, which keeps the DOS code small.
inline const Regs& call_int(uint8_t vector, uint16_t ax, uint16_t bx, uint16_t dx = 0)
{
    return call_int_packed(static_cast<uint32_t>(ax) << 8 | vector, static_cast<uint32_t>(dx) << 16 | bx);
}

// The same with BX and DX 0, the form most calls take: one argument less at each.
const Regs& call_int_ax(uint32_t vector_ax);
inline const Regs& call_int(uint8_t vector, uint16_t ax)
{
    return call_int_ax(static_cast<uint32_t>(ax) << 8 | vector);
}
