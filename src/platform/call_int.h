// One software-interrupt call from a few register values: the form most
// calls of the report take. Touches the machine only through the platform.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

// The call below, with AX and BX in `ax_bx` (BX in the high word) and the
// vector and DX in `vector_dx` (DX above the vector's byte): the DOS build
// passes arguments in three registers only, and the values are mostly
// constants that fold here.
const Regs& call_int_packed(uint32_t ax_bx, uint32_t vector_dx);

// Makes software interrupt `vector` with AX = ax, BX = bx and DX = dx, DS and
// ES at the program's data segment and every other register 0; returns the
// registers the handler left. They are one record that every call writes
// anew, so a caller reads what it needs before its next call: no caller then
// keeps a record of its own on the stack, which keeps the DOS code small.
inline const Regs& call_int(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
{
    return call_int_packed(static_cast<uint32_t>(bx) << 16 | ax, static_cast<uint32_t>(dx) << 8 | vector);
}
