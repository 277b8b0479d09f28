// The part of the platform layer that ZEPLOD.EXE and ZEPCAP.EXE share: memory
// read through FS, the command tail (the only memory written), the
// program's own segments and standard error (never recorded: it is not part
// of the report).
#include <stdint.h>
#include "dos/dos_low.h"
#include "layout/psp.h"
#include "platform/machine.h"

uint16_t dos_psp_segment;

// The compiled code keeps DS = ES = SS and never loads FS or GS, so FS is
// free for reads anywhere. The offset goes in BX as a 16-bit address: no
// size prefix, and it cannot reach past FFFFh, where a 32-bit effective
// address would fault in real mode. The "memory" clobber keeps
// reads after the calls that change what they read (the UMB link, EMS maps).
uint8_t machine_byte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %1, %%fs\n\t"
                 "movb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

uint16_t machine_word(uint16_t segment, uint16_t offset)
{
    // The CPU would take the high byte from offset 10000h and fault; the
    // word wraps to the start of the segment instead.
    if (offset == 0xFFFF)
        return static_cast<uint16_t>(machine_byte(segment, 0xFFFF) | machine_byte(segment, 0x0000) << 8);
    uint16_t value;
    asm volatile("movw %1, %%fs\n\t"
                 "movw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "b"(offset)
                 : "memory");
    return value;
}

void machine_write_tail(uint16_t offset, uint8_t value)
{
    if (offset < psp_command_tail_offset || offset > psp_last_offset)
        return;
    asm volatile("movw %0, %%fs\n\t"
                 "movb %1, %%fs:(%2)"
                 :
                 : "r"(dos_psp_segment), "q"(value), "b"(offset)
                 : "memory");
}

uint16_t machine_own_psp()
{
    return dos_psp_segment;
}

uint16_t machine_data_segment()
{
    return dos_data_segment();
}

// The switch scan and the help screen, dead by the time the EMS section runs
// (zeplod.ld): their first 1,020 bytes hold the table.
extern "C" uint8_t __switch_scan[];

void* machine_ems_table()
{
    return __switch_scan;
}

uint16_t machine_console_rows()
{
    return 0;
}

void machine_write_error(const char* text, uint16_t count)
{
    dos_write(2, text, count);
}
