// Text helpers: the fixed-width fields the report is built from, as short
// strings. Pure functions; they touch neither the machine nor the output.
#pragma once
#include <stdint.h>
#include "core/short_text.h"

// Four upper-case hexadecimal digits.
ShortText<4> hex_word(uint16_t value);
// Two characters from the nibbles of a packed-BCD byte.
ShortText<2> bcd_byte(uint8_t value);
// True when every nibble of `value` is a decimal digit (packed BCD).
bool packed_bcd(uint16_t value);
// Decimal, with a minus sign when negative, without padding.
ShortText<11> decimal_text(int32_t value);
