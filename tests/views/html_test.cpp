// The page's writers without a machine: the one escaping writer of its text
// and attributes, the JSON its script reads, and the fixed areas found in a
// machine's memory.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "host/views/areas.h"
#include "host/views/html.h"

namespace {

// Every character a name, a tail or a description can use to leave a text or
// an attribute value, and one that needs nothing.
TEST(PageWriter, EscapesWhatCouldEndATextOrAnAttribute)
{
    struct Case {
        const char* name;
        const char* text;
        const char* want;
    } cases[] = {
        {"ampersand", "A&B", "A&amp;B"},
        {"tag", "<svg onload=x>", "&lt;svg onload=x&gt;"},
        {"double quote", "a\"b", "a&quot;b"},
        {"single quote", "a'b", "a&#39;b"},
        {"a character reference stays text", "&amp;", "&amp;amp;"},
        {"plain text and UTF-8", "COMMAND \xE2\x94\x80 javascript:", "COMMAND \xE2\x94\x80 javascript:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(html_escaped(c.text), c.want);
    }
}

// Inside the script element nothing may end it, open a comment or a nested
// script in it, or end a line of script; the JSON still means the same.
TEST(PageWriter, JsonInTheScriptEscapesMarkupAndLineSeparators)
{
    struct Case {
        const char* name;
        const char* text;
        const char* want;
    } cases[] = {
        {"end of the element", "</script>", R"(["\u003c/script\u003e"])"},
        {"comment and script opened", "<!--<script>", R"(["\u003c!--\u003cscript\u003e"])"},
        {"ampersand", "&lt;", R"(["\u0026lt;"])"},
        {"line separator", "a\xE2\x80\xA8" "b", R"(["a\u2028b"])"},
        {"paragraph separator", "a\xE2\x80\xA9" "b", R"(["a\u2029b"])"},
        {"other UTF-8 as it is", "\xE2\x80\xA0\xE2\x94\x80", "[\"\xE2\x80\xA0\xE2\x94\x80\"]"},
        {"quote and backslash as JSON has them", "'\"\\", R"(["'\"\\"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::ordered_json value = nlohmann::ordered_json::array({c.text});
        std::string text = script_json(value);
        EXPECT_EQ(text, c.want);
        EXPECT_EQ(nlohmann::ordered_json::parse(text), value);
    }
}

// A flat megabyte with the pieces a BIOS leaves: each case lists the areas
// found as "segment what bytes".
TEST(FixedAreas, FoundInMemoryAsTheBiosLeavesThem)
{
    struct Rom {
        uint32_t at;
        uint8_t length_512;
    };
    struct Case {
        const char* name;
        uint16_t ebda;  // BDA 40:0Eh
        uint8_t ebda_kb;
        std::vector<Rom> roms;
        bool mono;
        uint16_t frame;
        std::vector<std::string> want;
    } cases[] = {
        {"a plain VGA machine", 0, 0, {{0xC0000, 64}}, false, 0,
         {"A000 video memory 131072", "C000 video BIOS 32768", "F000 system BIOS 65536"}},
        {"an EBDA of 1 KB and an adapter ROM after a 39 KB video BIOS", 0x9FC0, 1, {{0xC0000, 78}, {0xCA00 * 16, 18}},
         false, 0,
         {"9FC0 extended BIOS data area 1024", "A000 video memory 131072", "C000 video BIOS 39936",
          "CA00 adapter ROM 9216", "F000 system BIOS 65536"}},
        {"an EBDA whose size byte is 0 counts 1 KB", 0x9FC0, 0, {}, false, 0,
         {"9FC0 extended BIOS data area 1024", "A000 video memory 131072", "F000 system BIOS 65536"}},
        {"a pointer that is no EBDA", 0x0040, 4, {}, false, 0, {"A000 video memory 131072", "F000 system BIOS 65536"}},
        {"a signature of length 0 and one in the page frame are no ROMs", 0, 0, {{0xC8000, 0}, {0xE0000, 16}},
         false, 0xE000, {"A000 video memory 131072", "E000 EMS page frame 65536", "F000 system BIOS 65536"}},
        {"a ROM running into the system BIOS is cut at F000h", 0, 0, {{0xE8000, 255}}, false, 0,
         {"A000 video memory 131072", "E800 adapter ROM 32768", "F000 system BIOS 65536"}},
        {"a mono display", 0, 0, {}, true, 0, {"B000 video memory 32768", "F000 system BIOS 65536"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> memory(0x10FFF0, 0);
        memory[0x40E] = static_cast<uint8_t>(c.ebda);
        memory[0x40F] = static_cast<uint8_t>(c.ebda >> 8);
        memory[c.ebda * 16u] = c.ebda_kb;
        for (const Rom& r : c.roms) {
            memory[r.at] = 0x55;
            memory[r.at + 1] = 0xAA;
            memory[r.at + 2] = r.length_512;
        }
        std::vector<std::string> got;
        for (const auto& a : fixed_areas(memory, c.mono, c.frame))
            got.push_back(a["segment"].get<std::string>() + " " + a["what"].get<std::string>() + " " +
                          a["bytes"].dump());
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
