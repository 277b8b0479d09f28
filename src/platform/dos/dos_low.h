// The low-level pieces of the DOS platform that ZEPLOD.EXE and ZEPCAP.EXE
// share: the call thunks (thunks.S), the PSP segment start.S saves, the ports.
#pragma once
#include <cstdint>
#include "platform/machine.h"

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

// A register record with every register 0 but AX, DS and ES at our segment.
inline Regs dos_regs(uint16_t ax)
{
    Regs r{};
    r.ax = ax;
    r.ds = r.es = dos_data_segment();
    return r;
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

// INT 21h AH=40h: writes `count` bytes from segment:offset to `handle`.
// Returns the bytes DOS wrote, or with `failed` set (carry) DOS's error code.
inline uint16_t dos_write(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count, bool& failed)
{
    Regs r = dos_regs(0x4000);
    r.bx = handle;
    r.cx = count;
    r.ds = segment;
    r.dx = offset;
    dos_int_thunk(0x21, &r);
    failed = (r.flags & carry_flag) != 0;
    return r.ax;
}

// INT 21h AH=4Ch, which exists from DOS 2.0 on and closes the files.
[[noreturn]] inline void dos_terminate(uint8_t code)
{
    Regs r = dos_regs(static_cast<uint16_t>(0x4C00 | code));
    dos_int_thunk(0x21, &r);
    for (;;) {
    }
}
