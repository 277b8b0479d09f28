// Output primitives: every byte of the report goes through these to standard
// output. Text is buffered and handed to DOS when the buffer is full, before
// every wait for a key and at exit: each call to DOS costs far more than the
// bytes it writes. A failed write ends the run at once.
#pragma once
#include <stdint.h>
#include "core/records.h"
#include "core/short_text.h"

// Text right-aligned in a field of `width` characters, blanks on the left,
// never cut; width 0 writes it unchanged. The forms without a width are
// separate functions, not defaults: most calls have none, and on DOS every
// argument pushed costs bytes at each call.
void out_run(const char* text, uint8_t length);
void out_run(const char* text, uint8_t length, uint8_t width);
void out_text(const char* text);
void out_text(const char* text, uint8_t width);
template <uint8_t Max>
inline void out_text(const ShortText<Max>& t)
{
    out_run(t.text, t.length);
}
template <uint8_t Max>
inline void out_text(const ShortText<Max>& t, uint8_t width)
{
    out_run(t.text, t.length, width);
}
void out_char(char c);
void out_bytes(const char* text, uint16_t length);
void out_decimal(int32_t value);
void out_decimal(int32_t value, uint8_t width);
void out_hex_word(uint16_t value);
void out_hex_word(uint16_t value, uint8_t width);
// Ends the line (0Dh 0Ah) without counting it; it stays in the buffer.
void out_line_end();
// Hands everything buffered to DOS.
void out_flush();
// Empties the buffer, without writing it, and forgets the console's mode.
void out_reset();
// From now on a run that ends early (a failed write, a key that leaves a
// prompt) restores the console's device mode first (set by setup_output).
void out_restore_on_failure(bool restore);

constexpr uint16_t stdout_handle = 1;

// INT 21h AX=4400h: the device information of `handle`, or DOS's error code.
uint16_t query_device_info(uint16_t handle);
// INT 21h AX=4401h: PagerState.stdout_info, with the raw-mode bit when `raw`.
void set_device_info(uint16_t handle, bool raw);
// Gives standard output back the device mode it had at the start.
void restore_output();
// Ends the run at once with `code`, after writing what is buffered and giving
// back the console's device mode when the run had set it.
[[noreturn]] void out_end_run(uint8_t code);
