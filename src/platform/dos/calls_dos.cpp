// The platform layer of ZEPLOD.EXE on a real DOS machine, past the shared
// memory reads: software interrupts and XMS calls straight through the
// thunks, the CMOS ports, DOS for output and exit. Records nothing.
#include <cstdint>
#include "platform/dos/dos_low.h"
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

// The stack's lowest words, which start.S filled with the canary: a run that
// went deeper than zeplod.ld sized the stack for has overwritten them, and
// then perhaps the memory below too. The canary is a linker symbol whose
// address is its value.
extern "C" const uint16_t __stack_bottom[];
extern "C" const uint16_t __stack_guard_end[];
extern "C" const char stack_canary[];

void machine_exit(uint8_t code)
{
    for (const uint16_t* word = __stack_bottom; word != __stack_guard_end; ++word)
        if (*word != static_cast<uint16_t>(reinterpret_cast<uintptr_t>(stack_canary)))
            code = exit_stack_overflow;
    dos_terminate(code);
}
