// The platform layer of ZEPCAP.EXE past the shared memory reads: every call
// is made as in ZEPLOD.EXE and kept in the record with the registers it went
// in with and came back with; port reads and keys are kept too. Exit writes
// the machine image first.
#include "platform/dos/capture/capture.h"
#include "platform/dos/dos_low.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"

namespace {

uint8_t cmos_index;

// INT 21h functions that the replaying machine answers itself from the
// image's memory, `stdout` and `keys`: they are not kept as calls.
bool served_on_replay(uint8_t vector, const Regs& in)
{
    if (vector != 0x21)
        return false;
    switch (in.ah) {
    case 0x06:
    case 0x07:
    case 0x35:
        return true;
    case 0x40:
        return in.bx == 1;
    case 0x44:
        return in.bx == 1 && (in.al == 0x00 || in.al == 0x01);
    default:
        return false;
    }
}

// Keys are what the replay needs of AH=06h and 07h: a key found waiting
// (zero flag clear) and every key read.
void keep_key(const Regs& in, const Regs& out)
{
    if (in.ah == 0x06 && in.dl == 0xFF && !(out.flags & zero_flag))
        log_append(LogKind::key_ahead, out.al, nullptr, 0);
    else if (in.ah == 0x07)
        log_append(LogKind::key_typed, out.al, nullptr, 0);
}

void keep_call(LogKind kind, uint8_t number, const Regs& in, const Regs& out, const void* buffer = nullptr,
               uint16_t size = 0)
{
    const LoggedCall call = {in, out};
    log_append(kind, number, &call, sizeof call, buffer, size);
}

}  // namespace

void machine_int(uint8_t vector, Regs& r)
{
    if (vector == 0x21 && r.ah == 0x4C)
        machine_exit(r.al);
    const Regs in = r;
    dos_int_thunk(vector, &r);
    if (served_on_replay(vector, in))
        keep_key(in, r);
    else
        keep_call(LogKind::int_call, vector, in, r);
}

// The registers are kept as the program set them, before ES:DI is pointed
// at the buffer, and the whole buffer as it came back: whatever the driver
// filled in and whatever it left.
void machine_int_buffer(uint8_t vector, Regs& r, void* buffer, uint16_t size)
{
    const Regs in = r;
    r.es = dos_data_segment();
    r.di = dos_near_offset(buffer);
    dos_int_thunk(vector, &r);
    keep_call(LogKind::int_call, vector, in, r, buffer, size);
}

void machine_xms(FarAddress entry, Regs& r)
{
    const Regs in = r;
    dos_far_call_thunk(static_cast<uint32_t>(entry.segment) << 16 | entry.offset, &r);
    keep_call(LogKind::xms_call, in.ah, in, r);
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
    log_append(LogKind::port_read, 0, &read, sizeof read);
    return value;
}

// As in ZEPLOD.EXE; the bytes standard output took are counted so that a
// full disk can be replayed (stdout.fail_after).
bool machine_write_stdout(const char* text, uint16_t count)
{
    if (count == 0)
        return true;
    bool failed = false;
    const uint16_t written = dos_write(1, dos_data_segment(), dos_near_offset(text), count, failed);
    if (failed || written < count)
        CaptureState.stdout_short = true;
    if (!failed)
        CaptureState.stdout_bytes += written;
    return !failed && written >= count;
}
