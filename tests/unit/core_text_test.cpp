// The pager's text helpers: fixed-width hexadecimal, packed BCD, blanks and
// decimal text.
#include <gtest/gtest.h>
#include <string>
#include "core/pager.h"
#include "core/text.h"

namespace {

template <uint8_t Max>
std::string str(const ShortText<Max>& t)
{
    return std::string(t.text, t.length);
}

TEST(TextHelpers, HexWordIsFourUpperCaseDigits)
{
    struct Case {
        uint16_t value;
        const char* text;
    };
    const Case cases[] = {
        {0x0000, "0000"},  // leading zeros kept
        {0x0070, "0070"},
        {0x9FFF, "9FFF"},  // upper case
        {0xabcd, "ABCD"},
        {0xFFFF, "FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(hex_word(c.value)), c.text);
    }
}

TEST(TextHelpers, BcdByteShowsEachNibbleAfterTheDigitZero)
{
    struct Case {
        uint8_t value;
        const char* text;
    };
    const Case cases[] = {
        {0x35, "35"},
        {0x94, "94"},
        {0x00, "00"},
        {0x0F, "0?"},  // a nibble above 9 runs past the digits
        {0x3A, "3:"},
        {0x5F, "5?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(bcd_byte(c.value)), c.text);
    }
}

TEST(TextHelpers, DecimalTextHasNoPadding)
{
    struct Case {
        int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {-5, "-5"},
        {65536, "65536"},
        {1048560, "1048560"},
        {-16, "-16"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},  // the magnitude does not fit a signed value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(str(decimal_text(c.value)), c.text);
    }
}

}  // namespace
