// A test build of ZEPLOD.EXE's calls (src/platform/dos/calls_dos.cpp) with one
// fault planted where only the DOS build has code: the EMS calls that fill a
// buffer are made without the buffer's address. The emulated runs must see it.
#include <stdint.h>
#include "platform/dos/dos_low.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"

void machine_int(uint8_t vector, Regs& r)
{
    dos_int_thunk(vector, &r);
}

// The planted fault: ES:DI are not pointed at the buffer, so the driver
// writes wherever they stood (ES the program's segment, DI 0: its PSP).
void machine_int_buffer(uint8_t vector, Regs& r, void* buffer, uint16_t size)
{
    (void)buffer;
    (void)size;
    dos_int_thunk(vector, &r);
}

void machine_xms(FarAddress entry, Regs& r)
{
    dos_far_call(entry, r);
}

void machine_port_out(uint16_t port, uint8_t value)
{
    dos_port_out(port, value);
}

uint8_t machine_port_in(uint16_t port)
{
    return dos_port_in(port);
}

bool machine_write_stdout(const char* text, uint16_t count)
{
    uint16_t taken;
    return dos_write_stdout(text, count, taken);
}

// The stack's lowest words, which start.S filled with the canary (zeplod.ld
// gives both): a run that went deeper than the stack was sized for has
// overwritten them, and then perhaps the memory below too.
void machine_exit(uint8_t code)
{
    asm("mov $__stack_bottom, %%di\n\t"
        "mov $stack_guard_words, %%cx\n\t"
        "mov $stack_canary, %%ax\n\t"
        "repe scasw\n\t"          // ZF clear: a word differed
        "je 1f\n\t"
        "mov %[overflow], %[code]\n"
        "1:"
        : [code] "+q"(code)
        : [overflow] "i"(exit_stack_overflow)
        : "ax", "cx", "di", "cc", "memory");
    dos_terminate(code);
}
