// The one interface through which the report touches the machine: memory,
// software interrupts, the XMS entry point, the CMOS ports, standard output,
// the keyboard (through INT 21h) and process exit. dos/ and host/sim/ implement it;
// the build links exactly one of them.
#pragma once
#include <stdint.h>

struct FarAddress {
    uint16_t offset;   // 00h
    uint16_t segment;  // 02h
};

// Register record of one call. The halves alias the words as on the CPU.
// On entry the platform ignores `flags` and makes the call with the carry and
// zero flags clear; on return `flags` holds the flags the handler left. The
// upper halves of EAX, ECX and EDX go in as 0 and come back as the handler
// left them (the 32-bit answers of XMS 3.0). The DOS call thunks address
// the fields by these offsets (dos/regs_offsets.h).
struct Regs {
    union { uint16_t ax; struct { uint8_t al, ah; }; };  // 00h
    union { uint16_t bx; struct { uint8_t bl, bh; }; };  // 02h
    union { uint16_t cx; struct { uint8_t cl, ch; }; };  // 04h
    union { uint16_t dx; struct { uint8_t dl, dh; }; };  // 06h
    uint16_t si;                                         // 08h
    uint16_t di;                                         // 0Ah
    uint16_t bp;                                         // 0Ch
    uint16_t ds;                                         // 0Eh
    uint16_t es;                                         // 10h
    uint16_t flags;                                      // 12h
    uint16_t ax_high;                                    // 14h upper half of EAX
    uint16_t cx_high;                                    // 16h upper half of ECX
    uint16_t dx_high;                                    // 18h upper half of EDX
};

constexpr uint16_t carry_flag = 0x0001;
constexpr uint16_t zero_flag = 0x0040;

inline bool carry(const Regs& r) { return (r.flags & carry_flag) != 0; }

// Memory reads anywhere in segment:offset space (the HMA included). A word at
// offset FFFFh is made of the bytes at FFFFh and 0000h of the same segment.
uint8_t machine_byte(uint16_t segment, uint16_t offset);
uint16_t machine_word(uint16_t segment, uint16_t offset);

// The only memory write: a byte of the program's own command tail (PSP 80h..FFh).
void machine_write_tail(uint16_t offset, uint8_t value);

// Software interrupt 15h, 21h, 2Fh or 67h. DS and ES are loaded from the record.
// A vector that is 0000:0000 is not called (MS-DOS 2.00 zeroes INT 2Ah..2Fh):
// the record comes back as it went in, carry and zero clear, as from a bare IRET.
void machine_int(uint8_t vector, Regs& r);

// The same for the calls that hand the driver a buffer (INT 67h AH=4Dh,
// AX=5300h, AX=5900h): ES:DI is pointed at `buffer`, `size` bytes long.
void machine_int_buffer(uint8_t vector, Regs& r, void* buffer, uint16_t size);

// Far call to the XMS driver's entry point.
void machine_xms(FarAddress entry, Regs& r);

// I/O ports (only the CMOS index 70h and data 71h are used).
void machine_port_out(uint16_t port, uint8_t value);
uint8_t machine_port_in(uint16_t port);

// The program's own PSP segment, and the segment its data lives in (the same
// in the tiny model: code, data and stack share the PSP's segment).
uint16_t machine_own_psp();
uint16_t machine_data_segment();

// Writes to standard output (handle 1). Returns false when DOS reports an
// error or writes fewer bytes than asked (a full disk).
bool machine_write_stdout(const char* text, uint16_t count);

// Writes to standard error (handle 2), which stays the console when standard
// output is redirected. Its result is not looked at.
void machine_write_error(const char* text, uint16_t count);

[[noreturn]] void machine_exit(uint8_t code);

// Room for the EMS handle table, which only the EMS section uses: 255
// entries of 4 bytes. ZEPLOD.EXE lays it over the help screen's texts,
// which a run that reaches the EMS section has not shown and never will.
constexpr uint16_t machine_ems_table_bytes = 1020;
void* machine_ems_table();

// The rows of the console when the platform knows them better than the BIOS
// data area does: a terminal of the Linux command. 0 on DOS, where the BIOS
// is right.
uint16_t machine_console_rows();

// A register record with every register 0 but AX, and DS and ES at the
// program's own data segment, as they stand while the report runs.
inline Regs machine_regs(uint16_t ax)
{
    Regs r{};
    r.ax = ax;
    r.ds = r.es = machine_data_segment();
    return r;
}
