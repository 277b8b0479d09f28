// DOS file handling of ZEPCAP.EXE: creating, writing from far memory, closing
// and deleting its two files through INT 21h. Touches only those files.
#include "dos/capture/capture.h"
#include "dos/dos_low.h"

// A handle call with DS:DX at `name` (or nothing); the registers come back.
static Regs dos_call(uint16_t ax, uint16_t bx, const char* name)
{
    Regs r = machine_regs(ax);
    r.bx = bx;
    r.dx = dos_near_offset(name);
    dos_int_thunk(0x21, &r);
    return r;
}

bool file_create(DosFile& f, const char* name)
{
    f = DosFile{};
    Regs r = dos_call(0x3C00, 0, name);  // CX = 0: a plain file
    if (carry(r)) {
        f.failed = true;
        f.error = r.ax;
        return false;
    }
    f.handle = r.ax;
    f.open = true;
    return true;
}

void file_write(DosFile& f, const void* from, uint16_t count)
{
    if (f.failed || !f.open || count == 0)
        return;
    uint16_t written = count;
    if (!dos_write(f.handle, from, written)) {
        f.failed = true;
        f.error = written;
        return;
    }
    f.bytes += written;
    if (written < count) {
        f.failed = true;
        f.full = true;
    }
}

bool file_finish(DosFile& f, const char* name, bool& kept)
{
    kept = false;
    if (f.open) {
        Regs r = dos_call(0x3E00, f.handle, nullptr);
        f.open = false;
        // Closing writes what DOS still buffers: a full disk can show here.
        if (carry(r) && !f.failed) {
            f.failed = true;
            f.error = r.ax;
        }
        if (f.failed)
            kept = !file_delete(name);
    }
    return !f.failed;
}

bool file_delete(const char* name)
{
    return !carry(dos_call(0x4100, 0, name));
}
