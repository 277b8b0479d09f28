// Base64, the text form of memory carried inside a machine image: the test
// vectors of RFC 4648 (section 10) both ways, all 256 byte values through
// the alphabet's two last digits, and the texts the decoder must refuse.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "host/image/memory_file.h"

namespace {

// Checks the encoder and decoder against fixed texts, against each other and on texts that must
// throw FileError. bytes_of turns literals into the byte vectors both directions are compared in.
// It copies by the string's length, so the empty vector gives no bytes.
std::vector<uint8_t> bytes_of(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(Base64, TheVectorsOfRfc4648BothWays)
{
    const struct {
        const char* bytes;
        const char* text;
    } vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(base64_encode(bytes_of(v.bytes)), v.text) << v.bytes;
        EXPECT_EQ(base64_decode(v.text), bytes_of(v.bytes)) << v.text;
    }
}

TEST(Base64, EveryByteValueRoundTripsThroughTheWholeAlphabet)
{
    std::vector<uint8_t> all(256);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<uint8_t>(i);
    std::string text = base64_encode(all);
    EXPECT_NE(text.find('+'), std::string::npos);
    EXPECT_NE(text.find('/'), std::string::npos);
    EXPECT_EQ(base64_decode(text), all);
    // FBh FFh is 111110 111111 1111 in groups of six bits: 62 is '+', 63 is '/', and the last four
    // bits filled with zeros make 60, '8'. One '=' completes the group.
    EXPECT_EQ(base64_encode({0xFB, 0xFF}), "+/8=");
}

TEST(Base64, LineBreaksAndBlanksAreSkipped)
{
    // The blank falls inside the group "YmFy", so skipping it must not end or restart a group.
    EXPECT_EQ(base64_decode("Zm9v\r\nYm Fy\n"), bytes_of("foobar"));
}

TEST(Base64, BadOrCutTextIsRefused)
{
    // A lone last digit carries six bits, too few for a byte.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"a character outside the alphabet", "Zm9v-mFy"},
        {"data after the padding", "Zg==Zm8="},
        {"one digit alone at the end", "Zm9vY"},
        {"padding that does not fill the group", "Zm8=="},
        {"padding in a group of its own", "Zm9v="},
        {"too much padding", "Z==="},
    };
    for (const auto& c : cases)
        EXPECT_THROW(base64_decode(c.text), FileError) << c.what << ": " << c.text;
}

}  // namespace
