// Text helpers: hexadecimal, packed BCD and decimal as short strings.
#include "core/text.h"

ShortText<4> hex_word(uint16_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    ShortText<4> t;
    t.length = 4;
    for (int8_t i = 3; i >= 0; --i) {
        t.text[i] = digits[value & 0x0F];
        value >>= 4;
    }
    return t;
}

// Two characters from the nibbles: packed BCD gives two digits, a nibble
// above 9 the characters after '9' (3Ah gives "3:").
ShortText<2> bcd_byte(uint8_t value)
{
    ShortText<2> t;
    t.length = 2;
    t.text[0] = static_cast<char>(0x30 + (value >> 4));
    t.text[1] = static_cast<char>(0x30 + (value & 0x0F));
    return t;
}

bool packed_bcd(uint16_t value)
{
    for (; value; value >>= 4)
        if ((value & 0x0F) > 9)
            return false;
    return true;
}

ShortText<11> decimal_text(int32_t value)
{
    char digits[10];
    uint8_t n = 0;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    ShortText<11> t;
    t.clear();
    if (value < 0)
        t.append('-');
    while (n > 0)
        t.append(digits[--n]);
    return t;
}
