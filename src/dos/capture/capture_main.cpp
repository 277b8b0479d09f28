// The entry and exit of ZEPCAP.EXE: notes the machine's version, date and
// standard output, saves the memory to ZEPCAP.MEM, runs the report, and at
// every exit writes ZEPCAP.JSN; says on standard error (the console) that
// it saved both files, or on one line why there is no capture.
#include "dos/capture/capture.h"
#include "dos/dos_low.h"
#include "layout/list_of_lists.h"
#include "layout/psp.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "platform/replay.h"

CaptureStateRecord CaptureState;

constexpr uint16_t tail_max_chars = 127;

static Regs ask_dos(uint16_t ax, uint16_t bx = 0)
{
    Regs r = machine_regs(ax);
    r.bx = bx;
    dos_int_thunk(0x21, &r);
    return r;
}

// Linear 000000h to 10FFEFh as segment:offset reads see it, packed: the
// first megabyte, then the high memory area through FFFF:0010 to FFFF:FFFF
// (with A20 off that is the start of memory again, as the report would see
// it too).
static void save_memory()
{
    DosFile& f = CaptureState.memory_file;
    if (file_create(f, capture_memory_name))
        write_packed_memory(f);
    CaptureState.memory_written = file_finish(f, capture_memory_name, CaptureState.memory_kept);
}

// Bytes that would run past the end of their segment (where the report's
// reads wrap, but a piece of the image goes on) stay as the memory file has
// them.
static void save_bytes(SavedBytes& b, uint16_t segment, uint16_t offset, uint8_t length)
{
    if (offset > 0x10000u - length)
        return;
    b.segment = segment;
    b.offset = offset;
    b.length = length;
    for (uint8_t i = 0; i < length; ++i)
        b.bytes[i] = machine_byte(segment, static_cast<uint16_t>(offset + i));
}

// What the report reads of DOS's disk buffers, once ZEPCAP.MEM is written:
// the List of Lists from the current-buffer word (-06h) to the end of the
// DOS 2 buffer word (+16h), and at the far pointer at +12h the buffer
// record from DOS 5 on (the first buffer before) up to its HMA byte (0Ch).
static void save_buffer_fields()
{
    const Regs r = ask_dos(0x5200);
    const uint16_t lol = static_cast<uint16_t>(r.bx + lol_current_buffer_offset);
    save_bytes(CaptureState.after_save[0], r.es, lol, sizeof CaptureState.after_save[0].bytes);
    save_bytes(CaptureState.after_save[1],
               machine_word(r.es, static_cast<uint16_t>(r.bx + lol_buffer_info_offset + 2)),
               machine_word(r.es, static_cast<uint16_t>(r.bx + lol_buffer_info_offset)),
               buffer_record_in_hma_offset + 1);
}

static void say(const char* text)
{
    uint16_t n = 0;
    while (text[n])
        ++n;
    dos_write(2, text, n);
}

static void say_hex_byte(uint8_t value)
{
    const char digits[] = "0123456789ABCDEF";
    const char text[] = {digits[value >> 4], digits[value & 15], 0};
    say(text);
}

static void say_decimal(uint32_t value)
{
    char text[11];
    uint8_t at = sizeof text - 1;
    text[at] = 0;
    do {
        text[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    say(text + at);
}

// "\rZEPCAP: saving the memory, 448 of 1088 KB": the line is rewritten at
// each step and ended at the last, before the report starts.
void say_progress(uint32_t saved_bytes, uint32_t all_bytes)
{
    say("\rZEPCAP: saving the memory, ");
    say_decimal((saved_bytes + 1023) / 1024);
    say(" of ");
    say_decimal((all_bytes + 1023) / 1024);
    say(saved_bytes == all_bytes ? " KB\r\n" : " KB");
}

// One line on standard error (the console, whatever standard output is):
// which file is missing and why.
static void say_not_written(const char* name, const DosFile& f, bool kept)
{
    say("ZEPCAP: ");
    say(name);
    say(kept ? " is incomplete: " : " not written: ");
    if (f.full) {
        say("the disk is full");
    } else {
        say("DOS error ");
        say_hex_byte(static_cast<uint8_t>(f.error));
        say("h");
    }
    say("; no capture made\r\n");
}

extern "C" [[noreturn]] void dos_main()
{
    log_start();
    Regs r = ask_dos(0x3000);
    CaptureState.dos_major = r.al;
    CaptureState.dos_minor = r.ah;
    CaptureState.dos_oem = r.bh;
    r = ask_dos(0x2A00);
    CaptureState.year = r.cx;
    CaptureState.month = r.dh;
    CaptureState.day = r.dl;
    r = ask_dos(0x4400, 1);
    CaptureState.device_info = carry(r) ? console_device_info : r.dx;
    const uint16_t psp = dos_psp_segment;
    uint8_t length = machine_byte(psp, psp_command_tail_offset);
    if (length > tail_max_chars)
        length = tail_max_chars;
    CaptureState.tail_length = length;
    for (uint8_t i = 0; i < length; ++i)
        CaptureState.tail[i] =
            static_cast<char>(machine_byte(psp, static_cast<uint16_t>(psp_command_tail_text + i)));

    // An image left by an earlier capture would name the new memory file.
    file_delete(capture_image_name);
    save_memory();
    save_buffer_fields();
    run_report();
}

// Every end of the run comes here: the report's end, the help, a failed write.
void machine_exit(uint8_t code)
{
    if (!CaptureState.memory_written) {
        say_not_written(capture_memory_name, CaptureState.memory_file, CaptureState.memory_kept);
        dos_terminate(exit_capture_failed);
    }
    if (log_overflowed()) {
        file_delete(capture_memory_name);
        say("ZEPCAP: ");
        say(capture_image_name);
        say(" not written: the record of calls needs more than its ");
        say_decimal(log_capacity());
        say(" bytes; no capture made\r\n");
        dos_terminate(exit_capture_failed);
    }
    DosFile f;
    bool kept = false;
    if (!write_image_file(f, kept)) {
        file_delete(capture_memory_name);
        say_not_written(capture_image_name, f, kept);
        dos_terminate(exit_capture_failed);
    }
    say("ZEPCAP: saved ");
    say(capture_image_name);
    say(" (");
    say_decimal(f.bytes);
    say(" bytes) and ");
    say(capture_memory_name);
    say(" (");
    say_decimal(CaptureState.memory_file.bytes);
    say(" bytes)\r\n");
    dos_terminate(code);
}
