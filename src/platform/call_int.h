// One software-interrupt call from a few register values: the form most
// calls of the report take. Touches the machine only through the platform.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

// Makes software interrupt `vector` with AX = ax, BX = bx and DX = dx, DS and
// ES at the program's data segment and every other register 0; returns the
// registers the handler left. One function rather than a record filled at
// each call keeps the DOS code small.
Regs call_int(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0);
