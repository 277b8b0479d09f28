// The platform layer on a real DOS machine: memory read through FS, software
// interrupts and XMS calls through the thunks, CMOS ports, DOS for output
// and exit. The only memory it writes is the command tail of its own PSP.
#include <cstdint>
#include "platform/machine.h"

extern "C" {
// Set by the start-up code before the C++ program runs.
uint16_t dos_psp_segment;

void dos_int_thunk(uint32_t vector, Regs* r);
void dos_far_call_thunk(uint32_t entry, Regs* r);
}

// The compiled code keeps DS = ES = SS and never loads FS or GS, so FS is
// free for reads anywhere. Offsets are zero-extended: a 32-bit effective
// address past FFFFh would fault in real mode. The "memory" clobber keeps
// reads after the calls that change what they read (the UMB link, EMS maps).
uint8_t machine_byte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %1, %%fs\n\t"
                 "movb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

uint16_t machine_word(uint16_t segment, uint16_t offset)
{
    // The CPU would take the high byte from offset 10000h and fault; the
    // word wraps to the start of the segment instead.
    if (offset == 0xFFFF)
        return static_cast<uint16_t>(machine_byte(segment, 0xFFFF) |
                                     machine_byte(segment, 0x0000) << 8);
    uint16_t value;
    asm volatile("movw %1, %%fs\n\t"
                 "movw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

void machine_write_tail(uint16_t offset, uint8_t value)
{
    if (offset < 0x80 || offset > 0xFF)
        return;
    asm volatile("movw %0, %%fs\n\t"
                 "movb %1, %%fs:(%2)"
                 :
                 : "r"(dos_psp_segment), "q"(value), "r"(static_cast<uint32_t>(offset))
                 : "memory");
}

void machine_int(uint8_t vector, Regs& r)
{
    dos_int_thunk(vector, &r);
}

void machine_int_buffer(uint8_t vector, Regs& r, void* buffer, uint16_t size)
{
    (void)size;  // the buffer is ours; the driver is trusted with its length
    r.es = machine_data_segment();
    r.di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(buffer));
    dos_int_thunk(vector, &r);
}

void machine_xms(FarAddress entry, Regs& r)
{
    dos_far_call_thunk(static_cast<uint32_t>(entry.segment) << 16 | entry.offset, &r);
}

void machine_port_out(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t machine_port_in(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

uint16_t machine_own_psp()
{
    return dos_psp_segment;
}

uint16_t machine_data_segment()
{
    uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// INT 21h AH=40h on handle 1. DOS reports an error with carry; a full disk
// shows as fewer bytes written than asked. A count of 0 is not passed to DOS:
// for a file it would mean "truncate here".
bool machine_write_stdout(const char* text, uint16_t count)
{
    if (count == 0)
        return true;
    Regs r = machine_regs(0x4000);
    r.bx = 1;
    r.cx = count;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
    dos_int_thunk(0x21, &r);
    return !(r.flags & carry_flag) && r.ax >= count;
}

// INT 21h AH=4Ch, which exists from DOS 2.0 on and closes the files.
void machine_exit(uint8_t code)
{
    Regs r = machine_regs(static_cast<uint16_t>(0x4C00 | code));
    dos_int_thunk(0x21, &r);
    for (;;) {
    }
}
