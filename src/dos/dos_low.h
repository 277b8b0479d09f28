// The low-level pieces of the DOS platform that ZEPLOD.EXE and ZEPCAP.EXE
// share: the call thunks (thunks.S), the PSP segment start.S saves, the ports.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "dos/regs_offsets.h"
#include "platform/machine.h"

// thunks.S loads and stores the record by these offsets.
static_assert(offsetof(Regs, ax) == REGS_AX && offsetof(Regs, bx) == REGS_BX &&
                  offsetof(Regs, cx) == REGS_CX && offsetof(Regs, dx) == REGS_DX &&
                  offsetof(Regs, si) == REGS_SI && offsetof(Regs, di) == REGS_DI &&
                  offsetof(Regs, bp) == REGS_BP && offsetof(Regs, ds) == REGS_DS &&
                  offsetof(Regs, es) == REGS_ES && offsetof(Regs, flags) == REGS_FLAGS &&
                  offsetof(Regs, ax_high) == REGS_AX_HIGH && offsetof(Regs, cx_high) == REGS_CX_HIGH &&
                  offsetof(Regs, dx_high) == REGS_DX_HIGH && sizeof(Regs) == REGS_SIZE,
              "Regs as thunks.S addresses it");
static_assert(carry_flag == CARRY_FLAG && zero_flag == ZERO_FLAG, "the flag bits as thunks.S uses them");

extern "C" {
// Set by the start-up code before the C++ program runs.
extern uint16_t dos_psp_segment;

// INT 15h, 21h, 2Fh or 67h with the registers of the record (DS and ES
// included); another vector comes back with only the carry flag set.
void dos_int_thunk(uint32_t vector, Regs* r);
// Far call to segment:offset (segment in the high word) with the record.
void dos_far_call_thunk(uint32_t entry, Regs* r);
}

// DS: the program's own segment (the PSP's, in the tiny model).
inline uint16_t dos_data_segment()
{
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// The offset of an object of the program in its own (the PSP's) segment.
inline uint16_t dos_near_offset(const void* p)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline void dos_port_out(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

inline uint8_t dos_port_in(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

// INT 21h AH=40h: writes `count` bytes of the program's own, from `from`, to
// `handle`. False when DOS refused (carry); `count` comes back as the bytes
// DOS wrote or, after a refusal, as DOS's error code.
inline bool dos_write(uint16_t handle, const void* from, uint16_t& count)
{
    Regs r = machine_regs(0x4000);  // DS at the program's own segment
    r.bx = handle;
    r.cx = count;
    r.dx = dos_near_offset(from);
    dos_int_thunk(0x21, &r);
    count = r.ax;
    return !carry(r);
}

// Standard output as machine_write_stdout gives it to both programs: true
// when DOS took every byte; `taken` is what it took (0 after an error). DOS
// reports an error with carry; a full disk shows as fewer bytes written than
// asked. A count of 0 is not passed to DOS: for a file it would mean
// "truncate here".
inline bool dos_write_stdout(const char* text, uint16_t count, uint16_t& taken)
{
    taken = 0;
    if (count == 0)
        return true;
    uint16_t written = count;
    if (!dos_write(1, text, written))
        return false;
    taken = written;
    return written >= count;
}

// A call that hands the driver a buffer of ours: ES:DI points at it.
inline void dos_int_buffer(uint8_t vector, Regs& r, void* buffer)
{
    r.es = dos_data_segment();
    r.di = dos_near_offset(buffer);
    dos_int_thunk(vector, &r);
}

// Far call to the XMS driver's entry point.
inline void dos_far_call(FarAddress entry, Regs& r)
{
    dos_far_call_thunk(static_cast<uint32_t>(entry.segment) << 16 | entry.offset, &r);
}

// INT 21h AH=4Ch, which exists from DOS 2.0 on and closes the files.
[[noreturn]] inline void dos_terminate(uint8_t code)
{
    Regs r = machine_regs(static_cast<uint16_t>(0x4C00 | code));
    dos_int_thunk(0x21, &r);
    for (;;) {
    }
}
