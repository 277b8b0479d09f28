// The platform layer of ZEPCAP.EXE past the shared memory reads: every call
// is made as in ZEPLOD.EXE and kept in the record with the registers it went
// in with and came back with; port reads and keys are kept too. Exit writes
// the machine image first.
#include "dos/capture/capture.h"
#include "dos/dos_low.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"
#include "platform/replay.h"

static uint8_t cmos_index;

// The registers of the call being made, as it went in and as it came back.
static LoggedCall call;

// Keys are what the replay needs of AH=06h and 07h: a key found waiting
// (zero flag clear) and every key read.
static void keep_key()
{
    if (call.in.ah == 0x06 && call.in.dl == 0xFF && !(call.out.flags & zero_flag))
        log_entry(LogKind::key_ahead, call.out.al, 0);
    else if (call.in.ah == 0x07)
        log_entry(LogKind::key_typed, call.out.al, 0);
}

// Keeps `call` as an entry with room for `extra` bytes after it (a buffer
// the caller appends); false when the record is full.
static bool keep_call(LogKind kind, uint8_t number, uint16_t extra = 0)
{
    if (!log_entry(kind, number, static_cast<uint16_t>(sizeof call + extra)))
        return false;
    log_put(&call, sizeof call);
    return true;
}

// A vector of 0000:0000 is not called (MS-DOS 2.00 leaves INT 2Fh so), and
// the replaying machine answers such a call itself, from the memory file.
static bool null_vector(uint8_t vector)
{
    return (machine_word(0, static_cast<uint16_t>(vector * 4)) |
            machine_word(0, static_cast<uint16_t>(vector * 4 + 2))) == 0;
}

void machine_int(uint8_t vector, Regs& r)
{
    if (vector == 0x21 && r.ah == 0x4C)
        machine_exit(r.al);
    call.in = r;
    const bool made = !null_vector(vector);
    dos_int_thunk(vector, &r);
    call.out = r;
    // What the replaying machine serves itself is not kept as a call.
    if (served_by_machine(vector, call.in))
        keep_key();
    else if (made)
        keep_call(LogKind::int_call, vector);
}

// The registers are kept as the program set them, before ES:DI is pointed
// at the buffer, and the whole buffer as it came back: whatever the driver
// filled in and whatever it left.
void machine_int_buffer(uint8_t vector, Regs& r, void* buffer, uint16_t size)
{
    call.in = r;
    const bool made = !null_vector(vector);
    dos_int_buffer(vector, r, buffer);
    call.out = r;
    if (made && keep_call(LogKind::int_call, vector, size))
        log_put(buffer, size);
}

void machine_xms(FarAddress entry, Regs& r)
{
    call.in = r;
    dos_far_call(entry, r);
    call.out = r;
    keep_call(LogKind::xms_call, call.in.ah);
}

void machine_port_out(uint16_t port, uint8_t value)
{
    dos_port_out(port, value);
    if (port == 0x70)
        cmos_index = value & 0x7F;  // bit 7 only masks the NMI
}

uint8_t machine_port_in(uint16_t port)
{
    const uint8_t value = dos_port_in(port);
    const LoggedPortRead read = {port, cmos_index, value};
    if (log_entry(LogKind::port_read, 0, sizeof read))
        log_put(&read, sizeof read);
    return value;
}

// As in ZEPLOD.EXE; the bytes standard output took are counted so that a
// full disk can be replayed (stdout.fail_after).
bool machine_write_stdout(const char* text, uint16_t count)
{
    uint16_t taken = 0;
    const bool whole = dos_write_stdout(text, count, taken);
    CaptureState.stdout_bytes += taken;
    if (!whole)
        CaptureState.stdout_short = true;
    return whole;
}
