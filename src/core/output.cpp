// Output primitives: buffers the report and hands it to DOS through the
// platform when the buffer is full, before each wait for a key and at the
// end, and the device mode of standard output. A
// failed or short write ends the run at once, with the mode given back.
#include "core/output.h"
#include "core/records.h"
#include "core/text.h"
#include "platform/call_int.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"

// Each write costs DOS a trip through its file system: a report of 2.4 KB
// into a file took 3.6 ms less under the FreeDOS kernel (DOSBox, 3000
// cycles) in 5 writes of 512 bytes than in 10 of 256, and 3.6 ms more in 20
// of 128.
constexpr uint16_t buffer_bytes = 512;
static char buffer[buffer_bytes];
static uint16_t buffered;
static bool restore_mode_on_end;

constexpr uint8_t device_raw_mode = 0x20;

void out_reset()
{
    buffered = 0;
    restore_mode_on_end = false;
}

void out_restore_on_failure(bool restore)
{
    restore_mode_on_end = restore;
}

void out_end_run(uint8_t code)
{
    out_flush();                // nothing left after a failed write
    if (restore_mode_on_end)
        restore_output();
    machine_exit(code);
}

uint16_t query_device_info(uint16_t handle)
{
    const Regs& r = call_int(0x21, 0x4400, handle);
    return carry(r) ? r.ax : r.dl;
}

void set_device_info(uint16_t handle, bool raw)
{
    call_int(0x21, 0x4401, handle, raw ? PagerState.stdout_info | device_raw_mode : PagerState.stdout_info);
}

void restore_output()
{
    out_restore_on_failure(false);
    set_device_info(stdout_handle, false);
}

// Writes what is buffered. When DOS refuses the write, or writes less (a full
// disk), nothing more is written: the console mode is given back and the run
// ends with its own exit code.
void out_flush()
{
    uint16_t count = buffered;
    buffered = 0;
    if (count == 0 || machine_write_stdout(buffer, count))
        return;
    static const char message[] = "ZEPLOD: the report could not be written (is the disk full?)\r\n";
    machine_write_error(message, sizeof message - 1);
    out_end_run(exit_write_failed);
}

// Copies text into the buffer in runs, handing the buffer to DOS each time it
// is full.
void out_bytes(const char* text, uint16_t length)
{
    while (length != 0) {
        uint16_t run = buffer_bytes - buffered;
        if (run > length)
            run = length;
        __builtin_memcpy(buffer + buffered, text, run);
        buffered = static_cast<uint16_t>(buffered + run);
        text += run;
        length = static_cast<uint16_t>(length - run);
        if (buffered == buffer_bytes)
            out_flush();
    }
}

void out_char(char c)
{
    buffer[buffered++] = c;
    if (buffered == buffer_bytes)
        out_flush();
}

void out_run(const char* text, uint8_t length)
{
    out_bytes(text, length);
}

void out_run(const char* text, uint8_t length, uint8_t width)
{
    while (width > length) {
        out_char(' ');
        --width;
    }
    out_bytes(text, length);
}

static uint16_t text_length(const char* text)
{
    uint16_t length = 0;
    while (text[length])
        ++length;
    return length;
}

void out_text(const char* text)
{
    out_bytes(text, text_length(text));
}

void out_text(const char* text, uint8_t width)
{
    out_run(text, static_cast<uint8_t>(text_length(text)), width);
}

// The forms without a width are the forms with width 0.
void out_decimal(int32_t value)
{
    out_decimal(value, 0);
}

void out_decimal(int32_t value, uint8_t width)
{
    out_text(decimal_text(value), width);
}

void out_hex_word(uint16_t value)
{
    out_hex_word(value, 0);
}

void out_hex_word(uint16_t value, uint8_t width)
{
    out_text(hex_word(value), width);
}

void out_line_end()
{
    out_char('\r');
    out_char('\n');
}
