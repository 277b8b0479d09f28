// The owner-name and command-line columns: the file-name filter, the program
// name from the environment, DOS's own areas, and the command tail's cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map/block_row.h"
#include "map/owner_name.h"
#include "map_fixture.h"

namespace {

using namespace map_test;

// Each field goes through print_converted, and the eight-character ones a second time through
// print_mcb_name, so both readers must agree on the text and on name_unprintable.
TEST(MapPrintConverted, KeepsOnlyFileNameCharacters)
{
    struct Case {
        const char* name;
        // A std::string built with an explicit length where the field holds NULs, since a plain
        // literal would end at its first NUL and lose the padding.
        std::string field;
        uint16_t count;
        std::string shown;
        uint8_t unprintable;
    };
    // Two kinds of bad byte are told apart. A first character outside the set, or a later control
    // character such as 07h or 1Ch, gives up the field: "AB", 07h, "C" shows nothing. Other later
    // bytes outside the set are skipped, so "AB", 1Dh, "C" shows ABC. Literals are split after an
    // escape such as \x07 because a following C would be read as another hex digit.
    const Case cases[] = {
        {"name padded with NULs", std::string("MOUSE\0\0\0", 8), 8, "MOUSE", 0},
        {"seven letters and a NUL", std::string("COMMAND\0", 8), 8, "COMMAND", 0},
        {"eight blanks", "        ", 8, "        ", 0},
        {"blank inside", "DR DOS", 8, "DR DOS", 0},
        {"full stop and asterisk dropped", "KEY.B*X", 8, "KEYBX", 0},
        {"count cuts the field", "ABCDEFGHIJ", 8, "ABCDEFGH", 0},
        {"the set: blank to Z", " !#$%&'()-0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ", 64,
         " !#$%&'()-0123456789:@ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0},
        {"the set: circumflex to tilde", "^_`abcdefghijklmnopqrstuvwxyz{}~", 64, "^_`abcdefghijklmnopqrstuvwxyz{}~", 0},
        {"punctuation outside the set dropped", "A\"*+,./;<=>?[\\]|", 16, "A", 0},
        {"at most 64 characters", std::string(100, 'N'), 100, std::string(64, 'N'), 0},
        {"empty field is no fault", std::string("\0ABC", 4), 4, "", 0},
        {"first character 7Fh", "\x7F" "ABC", 8, "", 0xFF},
        {"first character in the upper half", "\xE9TUDE", 8, "", 0xFF},
        {"first character outside the set", "*ABC", 8, "", 0xFF},
        {"control character after the start", "AB\x07" "C", 8, "", 0xFF},
        {"1Ch is a control character", "AB\x1C", 8, "", 0xFF},
        {"1Dh after the start is only dropped", "AB\x1D" "C", 8, "ABC", 0},
        {"1Dh first marks the field", "\x1D" "AB", 8, "", 0xFF},
        {"upper half after the start is dropped", "AB\xE9" "C", 8, "ABC", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        std::vector<uint8_t> field(c.field.begin(), c.field.end());
        // The converter receives a bare pointer and a count, so the buffer must hold at least
        // count bytes: "DR DOS" grows from 6 to 8. A longer field keeps its length, so that
        // "ABCDEFGHIJ" can show that the count does the cutting.
        field.resize(std::max<size_t>(field.size(), c.count), 0);  // NULs after a short name
        // From a copy in the program's own memory and, for the eight bytes
        // of a header's name field, from the machine's.
        std::string copied = run_map(s, [&] { print_converted(field.data(), c.count); });
        EXPECT_EQ(copied, c.shown);
        EXPECT_EQ(name_unprintable, c.unprintable);
        if (c.count != 8)
            continue;
        // Offset 8 of the header at 3000h is where its name field starts. The ten-letter field
        // also fills two bytes beyond it, which must not appear in the output.
        s.bytes(0x3000, 0x0008, field);
        uint8_t from_memory = 0x55;
        std::string shown = run_map(s, [&] {
            print_mcb_name(0x3000);
            from_memory = name_unprintable;
        });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(from_memory, c.unprintable);
    }
}

// The two names are matched differently: UMB needs a NUL as its fourth byte, while 386M3 is
// compared over five characters and whatever follows is ignored.
TEST(MapIsUmbName, LoaderNames)
{
    struct Case {
        const char* name;
        std::string field;
        bool umb;
    };
    const Case cases[] = {
        {"UMB and NUL", std::string("UMB\0\0\0\0\0", 8), true},
        {"UMB and a blank", "UMB     ", false},
        {"UMBS", "UMBS", false},
        {"lower case", std::string("umb\0", 4), false},
        {"386M3", "386M3", true},
        {"386M3 with more after it", "386M3XYZ", true},
        {"386MAX", "386MAX", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> name(c.field.begin(), c.field.end());
        name.resize(8, 0);
        EXPECT_EQ(is_umb_name(name.data()), c.umb);
    }
}

// The owner-name column of the block at 3000h, 10h paragraphs long, as the
// row would call it; `program` makes the owner at 2001h a program.
std::string owner_name(const Scene& s, bool program, void (*facts)() = nullptr)
{
    return run_map(s, [&] {
        BlockWalk.mcb = FarAddress{0, row_segment};
        if (program) {
            owner_is_program = 1;
            owner_psp = program_psp;
            owner_env_mcb = program_env - 1;
        } else {
            owner_is_program = 0;
            owner_psp = owner_env_mcb = 0;
        }
        if (facts)
            facts();
        print_owner_name();
    });
}

// The name should come from the path that DOS stores behind the variables, with the name in the
// owner's header as the fallback. The four blanks expected in front are part of the column and
// appear even when no name follows.
TEST(MapOwnerName, ProgramNameFromTheEnvironment)
{
    struct Case {
        const char* name;
        void (*scene)(Scene&);
        void (*facts)();
        const char* shown;
    };
    const Case cases[] = {
        {"directories removed",
         [](Scene& s) { s.env_strings(program_env, {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"}, "C:\\DOS\\KEYB.COM"); },
         nullptr, "    KEYB.COM"},
        {"no backslash: shown whole", [](Scene& s) { s.env_strings(program_env, {"A=B"}, "A:PRINT.EXE"); }, nullptr,
         "    A:PRINT.EXE"},
        {"slashes do not separate directories",
         [](Scene& s) { s.env_strings(program_env, {"A=B"}, "C:/BIN\\X/Y.COM"); }, nullptr, "    X/Y.COM"},
        {"DOS 3 shows the path too", [](Scene& s) { s.env_strings(program_env, {"A=B"}, "C:\\DOS\\KEYB.COM"); },
         [] {
             SystemFacts.dos_major = 3;
             SystemFacts.mcb_names_valid = 0;
         },
         "    KEYB.COM"},
        {"no path on DOS 3: nothing", [](Scene& s) { s.env_strings(program_env, {"A=B"}, ""); },
         [] {
             // Together with the two cases below, this ties the fallback to the version: with
             // mcb_names_valid 0 in each of them, DOS 3 shows nothing, while DOS 4 and DR-DOS 3
             // show MOUSE from the owner's header.
             SystemFacts.dos_major = 3;
             SystemFacts.mcb_names_valid = 0;
         },
         "    "},
        {"no path on DOS 4: the owner's name", [](Scene& s) { s.env_strings(program_env, {"A=B"}, ""); },
         [] {
             SystemFacts.dos_major = 4;
             SystemFacts.mcb_names_valid = 0;
         },
         "    MOUSE"},
        {"no path on DR-DOS 3: the owner's name", [](Scene& s) { s.env_strings(program_env, {"A=B"}, ""); },
         [] {
             SystemFacts.dos_major = 3;
             SystemFacts.mcb_names_valid = 0;
             SystemFacts.dr_dos = 1;
         },
         "    MOUSE"},
        {"count other than 1: the owner's name",
         [](Scene& s) {
             s.env_strings(program_env, {"A=B"}, "C:\\DOS\\KEYB.COM");
             // "A=B" and its NUL take offsets 0 to 3, the NUL that ends the variables is at 4, and
             // the count word is at 5 and 6, so this turns the count from 1 into 2.
             s.bytes(program_env, 5, {0x02});
         },
         nullptr, "    MOUSE"},
        {"count word 0101h, its low byte 1: the owner's name",
         [](Scene& s) {
             s.env_strings(program_env, {"A=B"}, "C:\\DOS\\KEYB.COM");
             // Sets the high byte of the count word and leaves 01h in the low one; a test of the
             // low byte alone would accept 0101h.
             s.bytes(program_env, 6, {0x01});
         },
         nullptr, "    MOUSE"},
        {"DOS 2 keeps no path", [](Scene& s) { s.env_strings(program_env, {"A=B"}, "C:\\DOS\\KEYB.COM"); },
         [] {
             SystemFacts.dos_major = 2;
             SystemFacts.mcb_names_valid = 0;
         },
         "    [Unknown]  "},
        {"variables fill the block: the scan stops at its end",
         [](Scene& s) {
             s.mcb(program_env - 1, program_psp, 1);
             // Sixteen bytes belong to the block, yet the letters run on for 4000h bytes without a
             // NUL, so the size in the header is what must end the scan.
             s.bytes(program_env, 0, std::vector<uint8_t>(0x4000, 'A'));
         },
         nullptr, "    MOUSE"},
        {"path running past the end of the block: the owner's name",
         [](Scene& s) {
             // The path starts at offset 7 and has 32 characters, so its NUL would be at offset
             // 39, beyond the block's last byte at 31.
             s.mcb(program_env - 1, program_psp, 2);  // 32 bytes
             s.env_strings(program_env, {"A=B"}, "C:\\TOOLS\\VERYLONGPROGRAMNAME.EXE");
         },
         nullptr, "    MOUSE"},
        {"path whose NUL is the block's last byte",
         [](Scene& s) {
             // Here the path has 24 characters: 7 + 24 = 31, so the NUL is just inside the block
             // and the name is accepted.
             s.mcb(program_env - 1, program_psp, 2);  // 32 bytes
             s.env_strings(program_env, {"A=B"}, "C:\\TOOLS\\LONGPROGRAM.EXE");
         },
         nullptr, "    LONGPROGRAM.EXE"},
        {"path that is empty", [](Scene& s) {
             s.env_strings(program_env, {"A=B"}, "C:\\X");
             // Offset 7 is the first character of the path. The count stays 1, so an empty path is
             // taken as found and the owner's name is not used instead.
             s.bytes(program_env, 7, {0x00});
         },
         nullptr, "    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        // The row is the program's environment, its name field stale; the
        // program's own block carries its name.
        s.mcb(row_segment, program_psp, 0x10, "$}V$");
        s.mcb(program_psp - 1, program_psp, 0xFF, "MOUSE");
        c.scene(s);
        EXPECT_EQ(owner_name(s, true, c.facts), c.shown);
    }
}

TEST(MapOwnerName, DosAreasDevicesAndOtherBlocks)
{
    struct Case {
        const char* name;
        uint16_t segment;
        uint16_t owner;
        const char* mcb_name;
        void (*scene)(Scene&);
        void (*facts)();
        const char* shown;
    };
    // The video areas begin at A000h, B000h and B800h, and a header one paragraph below counts for
    // the area its data start in: 9FFFh gives EGA/VGA, AFFFh gives MONO and B7FFh gives CGA.
    const Case cases[] = {
        {"owned by the XMS driver", row_segment, 0x4000, "HIMEM", nullptr,
         [] { SystemFacts.xms_entry.segment = 0x4000; }, "    [XMS Driver]"},
        {"DOS 3 without names", row_segment, 0x4000, "HIMEM", nullptr,
         [] {
             SystemFacts.dos_major = 3;
             SystemFacts.mcb_names_valid = 0;
         },
         "    [Unknown]  "},
        {"device drivers", row_segment, 8, "SD", nullptr, nullptr, "    [DEVICE(s)]"},
        {"SD before SC's owner code", row_segment, 7, "SD", nullptr, nullptr, "    [DEVICE(s)]"},
        {"system code at 9FFFh", 0x9FFF, 8, "SC", nullptr, nullptr, "    [EGA/VGA VIDEO]"},
        {"system code at A000h", 0xA000, 8, "SC", nullptr, nullptr, "    [EGA/VGA VIDEO]"},
        {"system code at B7FFh", 0xB7FF, 8, "SC", nullptr, nullptr, "    [CGA VIDEO]"},
        {"system code at B800h", 0xB800, 8, "SC", nullptr, nullptr, "    [CGA VIDEO]"},
        {"system code at AFFFh", 0xAFFF, 8, "SC", nullptr, nullptr, "    [MONO VIDEO]"},
        {"owner 7 at B000h", 0xB000, 7, "", nullptr, nullptr, "    [MONO VIDEO]"},
        {"system code elsewhere", 0xC800, 8, "SC", nullptr, nullptr, "    [SYSTEM]"},
        {"device named by the following header", row_segment, 8, "",
         [](Scene& s) { s.bytes(row_segment + 0x11, 0, mcb_bytes('D', 8, 0x20, "SETVER")); }, nullptr,
         "    SETVER"},
        {"following 'D' header of another owner", row_segment, 8, "",
         [](Scene& s) { s.bytes(row_segment + 0x11, 0, mcb_bytes('D', 9, 0x20, "SETVER")); }, nullptr,
         "    [MS-DOS] "},
        {"other DOS block", row_segment, 8, "", nullptr, nullptr, "    [MS-DOS] "},
        {"a program's own block: its name", row_segment, row_segment + 1, "MOUSE", nullptr, nullptr,
         "    MOUSE"},
        {"a program's other block: the owner's name, not its stale one", row_segment, 0x4001, "KEYB",
         [](Scene& s) { s.mcb(0x4000, 0x4001, 0x100, "SMARTDRV"); }, nullptr, "    SMARTDRV"},
        {"unprintable name: the owner's name", row_segment, 0x4001, "\x01" "BAD",
         [](Scene& s) { s.mcb(0x4000, 0x4001, 0x100, "SMARTDRV"); }, nullptr, "    SMARTDRV"},
        {"empty name: the owner's name", row_segment, 0x4001, "",
         [](Scene& s) { s.mcb(0x4000, 0x4001, 0x100, "SMARTDRV"); }, nullptr, "    SMARTDRV"},
        {"owner's header owned by another: no name", row_segment, 0x4001, "KEYB",
         [](Scene& s) { s.mcb(0x4000, 0x4002, 0x100, "SMARTDRV"); }, nullptr, "    "},
        {"a memory manager's owner code (FFF6h): no name", row_segment, 0xFFF6, "COMMAND", nullptr, nullptr,
         "    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.mcb(c.segment, c.owner, 0x10, c.mcb_name);
        if (c.scene)
            c.scene(s);
        std::string shown = run_map(s, [&] {
            BlockWalk.mcb = FarAddress{0, c.segment};
            BlockWalk.cursor = c.segment;
            if (c.facts)
                c.facts();
            print_owner_name();
            // The following header is at the segment plus one paragraph of header plus 10h of
            // data, for example 3011h for 3000h. The probe has to be left there whichever label
            // was chosen.
            EXPECT_EQ(BlockWalk.probe.segment, c.segment + 0x11);
        });
        EXPECT_EQ(shown, c.shown);
    }
}

// 386Max's block pair: owner FFFAh followed by a block owned by FFFEh.
TEST(MapOwnerName, The386MaxPairIsNoted)
{
    // The second value is the counter-check: FFFAh followed by another owner must leave the flag
    // at zero.
    for (uint16_t next_owner : {0xFFFE, 0xFFFD}) {
        SCOPED_TRACE(next_owner);
        Scene s;
        s.mcb(row_segment, 0xFFFA, 0x10);
        s.mcb(row_segment + 0x11, next_owner, 0x10);
        run_map(s, [&] {
            BlockWalk.mcb = FarAddress{0, row_segment};
            print_owner_name();
            EXPECT_EQ(BlockWalk.max386_seen != 0, next_owner == 0xFFFE);
        });
    }
}

TEST(MapCommandTail, CutAndConverted)
{
    struct Case {
        const char* name;
        std::string tail;
        bool no_conversion;
        const char* shown;
    };
    // The limit is 13 characters, counted with the blank in front: " 1234567890123" has 14 and is
    // shown as its first 13 and three dots. With conversion, a byte in the upper half becomes >
    // and a control character becomes <, so A, E9h, 07h, B gives A><B. A leading tab turns into
    // the blank itself, so no second one is added.
    const Case cases[] = {
        {"empty", "", false, ""},
        {"leading blank kept", " /Y", false, " /Y"},
        {"blank put in front", "/Y", false, " /Y"},
        {"13 characters shown whole", " 123456789012", false, " 123456789012"},
        {"14 characters cut", " 1234567890123", false, " 123456789012..."},
        {"13 without the blank are 14 with it", "1234567890123", false, " 123456789012..."},
        {"cut before a control character", " 123456789012\x07", false, " 123456789012..."},
        {"tab first becomes the blank", "\tA", false, " A"},
        {"controls and upper half", " A\xE9\x07" "B", false, " A><B"},
        {"127 characters", " " + std::string(126, 'x'), false, " xxxxxxxxxxxx..."},
        {"/C: tab written unchanged", "\tA", true, "\tA"},
        {"/C: controls and upper half unchanged", " A\xE9\x07" "B", true, " A\xE9\x07" "B"},
        {"/C: still cut", " 1234567890123", true, " 123456789012..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.tail_bytes(program_psp, c.tail);
        std::string shown = run_map(s, [&] {
            PagerState.no_conversion = c.no_conversion;
            owner_psp = program_psp;
            BlockWalk.cursor = program_psp - 1;
            print_command_tail(program_psp);
        });
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(MapCommandTail, OnlyOnTheOwnersPspBlock)
{
    Scene s;
    s.tail_bytes(program_psp, " /Y");
    std::string shown = run_map(s, [] {
        owner_psp = program_psp;
        // The tail exists and the owner matches; the cursor stands on another block than the
        // PSP's, and that explains the empty result.
        BlockWalk.cursor = row_segment;
        print_command_tail(program_psp);
    });
    EXPECT_EQ(shown, "");
}

TEST(MapCommandTail, LengthByteAbove128)
{
    Scene s;
    // The length byte at 80h, followed by 255 letters that run to 17Fh, past the 100h bytes of the
    // PSP.
    std::vector<uint8_t> tail(1, 0xFF);
    for (int i = 0; i < 0xFF; ++i)
        tail.push_back(static_cast<uint8_t>('a' + i % 26));
    s.bytes(program_psp, 0x80, tail);
    std::string shown = run_map(s, [] {
        owner_psp = program_psp;
        BlockWalk.cursor = program_psp - 1;
        print_command_tail(program_psp);
    });
    EXPECT_EQ(shown, " abcdefghijkl...");
}

} // namespace
