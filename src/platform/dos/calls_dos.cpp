// The platform layer of ZEPLOD.EXE on a real DOS machine, past the shared
// memory reads: software interrupts and XMS calls straight through the
// thunks, the CMOS ports, DOS for output and exit. Records nothing.
#include <cstdint>
#include "platform/dos/dos_low.h"
#include "platform/machine.h"

void machine_int(uint8_t vector, Regs& r)
{
    dos_int_thunk(vector, &r);
}

void machine_int_buffer(uint8_t vector, Regs& r, void* buffer, uint16_t size)
{
    (void)size;  // the buffer is ours; the driver is trusted with its length
    r.es = dos_data_segment();
    r.di = dos_near_offset(buffer);
    dos_int_thunk(vector, &r);
}

void machine_xms(FarAddress entry, Regs& r)
{
    dos_far_call_thunk(static_cast<uint32_t>(entry.segment) << 16 | entry.offset, &r);
}

void machine_port_out(uint16_t port, uint8_t value)
{
    dos_port_out(port, value);
}

uint8_t machine_port_in(uint16_t port)
{
    return dos_port_in(port);
}

// DOS reports an error with carry; a full disk shows as fewer bytes written
// than asked. A count of 0 is not passed to DOS: for a file it would mean
// "truncate here".
bool machine_write_stdout(const char* text, uint16_t count)
{
    if (count == 0)
        return true;
    bool failed = false;
    return dos_write(1, dos_data_segment(), dos_near_offset(text), count, failed) >= count && !failed;
}

void machine_exit(uint8_t code)
{
    dos_terminate(code);
}
