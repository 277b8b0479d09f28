// The offsets of the fields of Regs (platform/machine.h) and the flag bits,
// as the call thunks (thunks.S, which includes this file) address them;
// dos_low.h checks each against the record. Plain #defines: the assembler
// reads this file too.
#pragma once

#define REGS_AX 0x00
#define REGS_BX 0x02
#define REGS_CX 0x04
#define REGS_DX 0x06
#define REGS_SI 0x08
#define REGS_DI 0x0A
#define REGS_BP 0x0C
#define REGS_DS 0x0E
#define REGS_ES 0x10
#define REGS_FLAGS 0x12
#define REGS_AX_HIGH 0x14
#define REGS_CX_HIGH 0x16
#define REGS_DX_HIGH 0x18
#define REGS_SIZE 0x1A

#define CARRY_FLAG 0x0001
#define ZERO_FLAG 0x0040
#define DIRECTION_FLAG 0x0400
