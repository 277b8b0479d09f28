// The platform layer of ZEPLOD.EXE on a real DOS machine, past the shared
// memory reads: software interrupts and XMS calls straight through the
// thunks, the CMOS ports, DOS for output and exit. Records nothing.
#include <stdint.h>
#include "dos/dos_low.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"

void machine_int(uint8_t vector, Regs& r)
{
    dos_int_thunk(vector, &r);
}

void machine_int_buffer(uint8_t vector, Regs& r, void* buffer, uint16_t size)
{
    (void)size;  // the buffer is ours; the driver is trusted with its length
    dos_int_buffer(vector, r, buffer);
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
// overwritten them, and then perhaps the memory below too. Then INT 21h
// AH=4Ch, which exists from DOS 2.0 on and closes the files.
void machine_exit(uint8_t code)
{
    asm volatile("mov $__stack_bottom, %%di\n\t"
                 "mov $stack_guard_words, %%cx\n\t"
                 "mov $stack_canary, %%ax\n\t"
                 "repe scasw\n\t"  // ZF clear: a word differed
                 "je 1f\n\t"
                 "mov %[overflow], %%dl\n"
                 "1:\n\t"
                 "mov %%dl, %%al\n\t"
                 "mov $0x4C, %%ah\n\t"
                 "int $0x21"
                 :
                 : "d"(code), [overflow] "i"(exit_stack_overflow)
                 : "ax", "cx", "di", "cc", "memory");
    for (;;) {
    }
}
