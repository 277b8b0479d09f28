// Memory-map rows: the rows a user sees on common machines, the type label
// chosen for each kind of block, the page check and the upper-memory totals.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "map/block_row.h"
#include "map_fixture.h"

namespace {

using namespace map_test;

// Rows are written here with · for each blank, as they are easiest to count.
std::string blanked(const std::string& dotted)
{
    // The middle dot is two bytes in UTF-8, C2h B7h, and stands for one column, so both are
    // replaced by a single blank.
    std::string out;
    for (size_t i = 0; i < dotted.size(); ++i) {
        if (dotted.compare(i, 2, "\xC2\xB7") == 0) {
            out += ' ';
            // Skips B7h; together with the loop's own step this passes the pair. At the last byte
            // compare sees a substring of one byte, which cannot match.
            ++i;
        } else {
            out += dotted[i];
        }
    }
    return out;
}

// Prints one row for the scene and returns the captured text. The facts are applied first, inside
// the run, since print_block_row chooses its label from them; nullptr leaves the defaults in
// place.
std::string row(const Scene& scene, void (*facts)() = nullptr)
{
    return run_map(scene, [&] {
        if (facts)
            facts();
        print_block_row();
    });
}

// Whole rows are compared, so a shift of one column anywhere fails. The size column is the
// paragraph count times 16, without the header: 100h gives 4096.
TEST(MapBlockRow, RowsOfACommonMachine)
{
    struct Case {
        const char* name;
        void (*scene)(Scene&);
        void (*facts)();
        const char* expected;
    };
    const Case cases[] = {
        {"resident program's PSP block",
         [](Scene& s) {
             // The block owns itself: its header is at 1A2Bh and the PSP one paragraph higher. The
             // environment at 1A1Bh lies below it, and its path supplies MOUSE.COM rather than the
             // MOUSE in the header.
             s.mcb(0x1A2B, 0x1A2C, 0x100, "MOUSE");
             s.psp(0x1A2C, 0x0253, 0x1A1B, " /Y");
             s.mcb(0x1A1A, 0x1A2C, 0x10);
             s.env_strings(0x1A1B, {"PATH=C:\\DOS"}, "C:\\MOUSE.COM");
         },
         [] { BlockWalk.cursor = 0x1A2B; },
         "·1A2B·····1A2C·····4096····0253···TSR············MOUSE.COM·/Y"},
        {"first DOS block on DOS 6.22",
         [](Scene& s) { s.mcb(0x0253, 0x0008, 0x123, "SD"); },
         [] {
             BlockWalk.cursor = 0x0253;
             BlockWalk.second_block = 0;
         },
         "·0253·····0008·····4656·····N/A···ConfigSys······<[MS-DOS]·6.22·kernel>"},
        {"free block in conventional memory",
         [](Scene& s) { s.mcb(0x2F00, 0x0000, 0x400); },
         [] { BlockWalk.cursor = 0x2F00; },
         "·2F00·····0000····16384·····N/A···Available······[MS-DOS]·"},
        {"primary shell's PSP block",
         [](Scene& s) {
             s.mcb(0x0A2E, 0x0A2F, 0xA4, "COMMAND");
             s.psp(0x0A2F, 0x0A2F, 0x0AD5);
             s.mcb(0x0AD4, 0x0A2F, 0x10);
         },
         [] {
             BlockWalk.cursor = 0x0A2E;
             SystemFacts.shell_segment = SystemFacts.int2e_segment = 0x0A2F;
         },
         "·0A2E·····0A2F·····2624····0A2F···SystemShell····[COMMAND]"},
        {"primary shell's environment block",
         [](Scene& s) {
             s.mcb(0x0A2E, 0x0A2F, 0xA4, "COMMAND");
             s.psp(0x0A2F, 0x0A2F, 0x0AD5, " /P");
             s.mcb(0x0AD4, 0x0A2F, 0x10);
         },
         [] {
             BlockWalk.cursor = 0x0AD4;
             SystemFacts.shell_segment = SystemFacts.int2e_segment = 0x0A2F;
         },
         "·0AD4·····0A2F······256····0A2F···SystemEnvmt····[COMMAND]"},
        {"DOS 6 system block linking to upper memory, shown as A000",
         [](Scene& s) { s.mcb(0x9FFF, 0x0008, 0x1000, "SC"); },
         [] {
             BlockWalk.cursor = 0x9FFF;
             BlockWalk.in_upper_memory = 1;
             // A text set in advance is shown in place of the cursor's segment, so the row reads
             // A000 while the header is read at 9FFFh.
             BlockWalk.segment_text.assign("A000");
         },
         "·A000·····0008····65536·····N/A···Reserved·······[EGA/VGA·VIDEO]"},
        {"a seven-digit byte count fills its column",
         [](Scene& s) { s.mcb(0x0000, 0x0000, 0xFFFE); },
         [] { BlockWalk.cursor = 0x0000; },
         "·0000·····0000··1048544·····N/A···Available······[MS-DOS]·"},
        {"a PSP without the INT 21h bytes is no program",
         [](Scene& s) {
             s.mcb(row_segment, 0x3001, 0x100, "FAKE");
             s.psp(0x3001, 0x1234, 0x2101, " /Q");
             // Offset 50h of a PSP holds the INT 21h instruction, CDh 21h. With two NOPs there the
             // owner fails the test for a program, so the parent column shows N/A and the tail /Q
             // is left out.
             s.bytes(0x3001, 0x50, {0x90, 0x90});
         },
         nullptr,
         "·3000·····3001·····4096·····N/A···Device·········<[MS-DOS]·6.22·kernel>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.scene(s);
        EXPECT_EQ(row(s, c.facts), blanked(c.expected));
    }
}

// The block under test stands at 3000h; the label starts in column 34.
constexpr size_t label_column = 34;

void dr_dos()
{
    SystemFacts.dr_dos = 1;
    SystemFacts.dos_major = 6;
    SystemFacts.dos_minor = 0;
    SystemFacts.dos_version_text.assign("7.03");
    SystemFacts.dos_tag = "[DR-DOS] ";
}

// A program at 3001h whose PSP is the block under test, with its environment
// (owned by it) at 3101h.
void program_at_row(Scene& s, uint16_t paragraphs, const std::string& tail = "")
{
    // The length can be chosen freely because one row is printed and the chain is not walked: 200h
    // paragraphs would reach 3200h, past the environment's header at 3100h.
    s.mcb(row_segment, 0x3001, paragraphs, "MOUSE");
    s.psp(0x3001, shell_psp, 0x3101, tail);
    s.mcb(0x3100, 0x3001, 0x10);
    s.env_strings(0x3101, {"PATH=C:\\DOS"}, "C:\\UTIL\\MOUSE.COM");
}

TEST(MapBlockRow, TypeLabelRules)
{
    struct Case {
        const char* name;
        void (*scene)(Scene&);
        void (*facts)();
        const char* expected;  // from the label to the end of the row
    };
    // Several cases meet two conditions at once to fix which rule wins: a free block that is also
    // the page frame must say Available, a shell that is also own_psp must say SystemShell, and an
    // SD block in front of the XMS driver must say Reserved instead of ConfigSys. The shell's size
    // limit is tested on both sides: 7Fh paragraphs is a Shell Stub, 80h a SystemShell.
    const Case cases[] = {
        // Every block
        {"free block", [](Scene& s) { s.mcb(row_segment, 0, 0x100); }, nullptr,
         "Available      [MS-DOS] "},
        {"free comes before page frame", [](Scene& s) { s.mcb(row_segment, 0, 0x100); },
         [] { SystemFacts.ems_frame_segment = row_segment; }, "Available      [MS-DOS] "},
        {"page frame at the header", [](Scene& s) { s.mcb(row_segment, 8, 0x400); },
         [] { SystemFacts.ems_frame_segment = row_segment; }, "Page Frame "},
        {"page frame one paragraph up", [](Scene& s) { s.mcb(row_segment, 8, 0x400); },
         [] { SystemFacts.ems_frame_segment = row_segment + 1; }, "Page Frame "},

        // Programs
        {"shell stub below 80h paragraphs", [](Scene& s) { program_at_row(s, 0x7F); },
         [] { SystemFacts.shell_segment = 0x3001; }, "Shell Stub     [COMMAND]"},
        {"shell found by INT 2Eh, 80h paragraphs", [](Scene& s) { program_at_row(s, 0x80); },
         [] { SystemFacts.int2e_segment = 0x3001; }, "SystemShell    [COMMAND]"},
        {"4DOS-type shell shows its version", [](Scene& s) { program_at_row(s, 0x80); },
         [] {
             SystemFacts.shell_segment = 0x3001;
             SystemFacts.shell_tag = "[4DOS]   ";
             SystemFacts.shell4_present = 1;
             // The low byte is the major number and the high byte the minor, printed with two
             // digits: 0205h is 5.02.
             SystemFacts.shell4_version = 0x0205;
         },
         "SystemShell    [4DOS]    5.02"},
        {"two-digit minor version", [](Scene& s) { program_at_row(s, 0x80); },
         [] {
             SystemFacts.shell_segment = 0x3001;
             SystemFacts.shell4_present = 1;
             SystemFacts.shell4_version = 0x0A04;
         },
         "SystemShell    [COMMAND] 4.10"},
        {"shell comes before current program", [](Scene& s) { program_at_row(s, 0x80); },
         [] { SystemFacts.shell_segment = SystemFacts.own_psp = 0x3001; }, "SystemShell    [COMMAND]"},
        {"this program", [](Scene& s) { program_at_row(s, 0x200); },
         [] { SystemFacts.own_psp = 0x3001; }, "Current Pgm    MOUSE.COM"},
        {"resident program with its command line", [](Scene& s) { program_at_row(s, 0x200, " /Y"); },
         nullptr, "TSR            MOUSE.COM /Y"},
        {"the shell's environment",
         [](Scene& s) {
             s.mcb(row_segment, shell_psp, 0x10);
             // The environment word of the shell's PSP points to this block, which makes the
             // difference from the System Data case below.
             s.psp(shell_psp, shell_psp, row_segment + 1, " /P");
         },
         nullptr, "SystemEnvmt    [COMMAND]"},
        {"another block of the shell", [](Scene& s) { s.mcb(row_segment, shell_psp, 0x20); }, nullptr,
         "System Data    [COMMAND]"},
        {"block of a program that owns its environment",
         [](Scene& s) {
             s.mcb(row_segment, program_psp, 0x10);
             s.env_strings(program_env, {"A=B"}, "C:\\DOS\\KEYB.COM");
         },
         nullptr, "Environment    KEYB.COM"},
        {"six paragraphs after the 386Max pair",
         [](Scene& s) {
             // With the pair seen, a block of six paragraphs gets the 386Max label, though its
             // owner still has an environment.
             s.mcb(row_segment, program_psp, 6);
             s.env_strings(program_env, {"A=B"}, "C:\\DOS\\KEYB.COM");
         },
         [] { BlockWalk.max386_seen = 1; }, "386Max Data    KEYB.COM"},
        {"program that released its environment",
         [](Scene& s) {
             s.mcb(row_segment, program_psp, 0x20, "DATA");
             s.mcb(program_psp - 1, program_psp, 0xFF, "RELEASE");
             // The environment's header now has owner 0, so it no longer belongs to the program
             // and the Environment label of the cases above does not apply. The name comes from
             // the owner's header, RELEASE, and not from DATA in the row's own.
             s.mcb(program_env - 1, 0, 0x10);
         },
         nullptr, "[Unknown]      RELEASE"},

        // Not programs, MS-DOS
        {"XMS driver's header comes before DOS's names", [](Scene& s) { s.mcb(row_segment, 8, 0x100, "SD"); },
         [] { SystemFacts.xms_entry.segment = row_segment + 1; }, "Reserved       <[MS-DOS] 6.22 kernel>"},
        {"owned by the XMS driver", [](Scene& s) { s.mcb(row_segment, 0x4000, 0x100); },
         [] { SystemFacts.xms_entry.segment = 0x4000; }, "Reserved       <[MS-DOS] 6.22 kernel>"},
        {"system code", [](Scene& s) { s.mcb(row_segment, 8, 0x100, "SC"); }, nullptr,
         "Reserved       <[MS-DOS] 6.22 kernel>"},
        {"system data", [](Scene& s) { s.mcb(row_segment, 8, 0x100, "SD"); }, nullptr,
         "ConfigSys      <[MS-DOS] 6.22 kernel>"},
        {"DOS 3 does not name its blocks", [](Scene& s) { s.mcb(row_segment, 8, 0x100, "SC"); },
         [] {
             // dos_version_text is separate from the numbers and must be changed with them, since
             // the row prints the text. Version 3 is what makes the SC name be ignored.
             SystemFacts.dos_major = 3;
             SystemFacts.dos_minor = 30;
             SystemFacts.dos_version_text.assign("3.30");
         },
         "System         <[MS-DOS] 3.30 kernel>"},
        {"name not starting with S", [](Scene& s) { s.mcb(row_segment, 8, 0x100, "XD"); }, nullptr,
         "System         <[MS-DOS] 6.22 kernel>"},
        {"system block named S and neither C nor D", [](Scene& s) { s.mcb(row_segment, 8, 0x100, "SM"); },
         nullptr, "System         <[MS-DOS] 6.22 kernel>"},
        {"system owner taken from the first block that has one",
         [](Scene& s) { s.mcb(row_segment, 0x0042, 0x100, "SD"); }, [] { SystemFacts.first_mcb_owner = 0; },
         "ConfigSys      <[MS-DOS] 6.22 kernel>"},
        {"master environment comes before shell environment",
         [](Scene& s) { s.mcb(row_segment, shell_env, 0x10); }, nullptr,
         "MasterEnvmt    <[MS-DOS] 6.22 kernel>"},
        {"a second shell's environment", [](Scene& s) { s.mcb(row_segment, program_env, 0x10); },
         [] { SystemFacts.shell_segment = program_psp; }, "SystemEnvmt    <[MS-DOS] 6.22 kernel>"},
        {"owner below the second block", [](Scene& s) { s.mcb(row_segment, 0x0100, 0x10); }, nullptr,
         "Reserved       <[MS-DOS] 6.22 kernel>"},
        {"no reserved owners before the second block is known", [](Scene& s) { s.mcb(row_segment, 0x0100, 0x10); },
         [] { BlockWalk.second_block = 0; }, "Device         <[MS-DOS] 6.22 kernel>"},
        {"386Max codes are devices on MS-DOS", [](Scene& s) { s.mcb(row_segment, 0xFFFA, 0x10); },
         [] { BlockWalk.max386_seen = 1; }, "Device         <[MS-DOS] 6.22 kernel>"},
        {"UMB loader name", [](Scene& s) { s.mcb(row_segment, 0x4000, 0x10, "UMB"); }, nullptr,
         "[Unknown]      <[MS-DOS] 6.22 kernel>"},
        {"386Max block name", [](Scene& s) { s.mcb(row_segment, 0x4000, 0x10, "386M3"); }, nullptr,
         "[Unknown]      <[MS-DOS] 6.22 kernel>"},

        // Not programs, DR-DOS
        {"device sub-block", [](Scene& s) {
             s.mcb(row_segment, 8, 0x100);
             // A sub-block header in the first data paragraph: the letter D, then the owner word
             // 0008h, low byte first. The next case has owner 9 there and ends up as ConfigSys.
             s.bytes(row_segment + 1, 0, {'D', 0x08, 0x00});
         },
         dr_dos, "Device         <[DR-DOS] 7.03 (6.0)>"},
        {"sub-block of another owner", [](Scene& s) {
             s.mcb(row_segment, 8, 0x100);
             s.bytes(row_segment + 1, 0, {'D', 0x09, 0x00});
         },
         dr_dos, "ConfigSys      <[DR-DOS] 7.03 (6.0)>"},
        {"owner below the system owner", [](Scene& s) { s.mcb(row_segment, 5, 0x100, "UMBLOAD"); }, dr_dos,
         "TSR            UMBLOAD"},
        {"X marker seen and bit 8 of the segment set",
         [](Scene& s) { s.mcb(0x3100, 5, 0x100, "UMBLOAD"); },
         [] {
             dr_dos();
             // 3100h has bit 8 set (3100h AND 0100h is 0100h) and 3000h has not, so moving the
             // block changes TSR into Available.
             BlockWalk.cursor = 0x3100;
             BlockWalk.x_marker_seen = 1;
         },
         "Available      UMBLOAD"},
        {"X marker seen, bit 8 clear", [](Scene& s) { s.mcb(row_segment, 5, 0x100, "UMBLOAD"); },
         [] {
             dr_dos();
             BlockWalk.x_marker_seen = 1;
         },
         "TSR            UMBLOAD"},
        {"the DR DOS loader", [](Scene& s) { s.mcb(row_segment, 5, 0x100, " DR DOS "); }, dr_dos,
         "TSR             DR DOS  UMB Loader"},
        {"system owner minus one", [](Scene& s) { s.mcb(row_segment, 7, 0x100); }, dr_dos,
         "Reserved       <[DR-DOS] 7.03 (6.0)>"},
        {"owner FFFFh", [](Scene& s) { s.mcb(row_segment, 0xFFFF, 0x100); }, dr_dos,
         "Reserved       <[DR-DOS] 7.03 (6.0)>"},
        {"X-marked header in upper memory",
         [](Scene& s) {
             s.mcb(row_segment, row_segment + 1, 0x100, "NAME");
             // Offsets 5 to 7 lie between the size word and the name, so the marker leaves owner,
             // size and NAME untouched.
             s.bytes(row_segment, 5, {'X', 'W', 0});
         },
         [] {
             dr_dos();
             BlockWalk.in_upper_memory = 1;
         },
         "TSR            NAME"},
        {"DR-DOS: master environment comes before shell environment", [](Scene& s) { s.mcb(row_segment, shell_env, 0x10); }, dr_dos,
         "MasterEnvmt    <[DR-DOS] 7.03 (6.0)>"},
        {"DR-DOS: a second shell's environment", [](Scene& s) { s.mcb(row_segment, program_env, 0x10); },
         [] {
             dr_dos();
             SystemFacts.shell_segment = program_psp;
         },
         "SystemEnvmt    <[DR-DOS] 7.03 (6.0)>"},
        {"386Max ROM", [](Scene& s) { s.mcb(row_segment, 0xFFFD, 0x10); },
         [] {
             dr_dos();
             // The codes FFFDh, FFFAh and FFF7h get labels of their own after the pair has been
             // seen; without it FFFDh is a Device, as a later case shows.
             BlockWalk.max386_seen = 1;
         },
         "System ROM     <[DR-DOS] 7.03 (6.0)>"},
        {"386Max data", [](Scene& s) { s.mcb(row_segment, 0xFFFA, 0x10); },
         [] {
             dr_dos();
             BlockWalk.max386_seen = 1;
         },
         "386Max Data    <[DR-DOS] 7.03 (6.0)>"},
        {"386Max resource", [](Scene& s) { s.mcb(row_segment, 0xFFF7, 0x10); },
         [] {
             dr_dos();
             BlockWalk.max386_seen = 1;
         },
         "Resource       <[DR-DOS] 7.03 (6.0)>"},
        {"386Max codes need the FFFAh/FFFEh pair", [](Scene& s) { s.mcb(row_segment, 0xFFFD, 0x10); }, dr_dos,
         "Device         <[DR-DOS] 7.03 (6.0)>"},
        {"no reserved owners below the second block on DR-DOS", [](Scene& s) { s.mcb(row_segment, 0x0100, 0x10); }, dr_dos,
         "Device         <[DR-DOS] 7.03 (6.0)>"},
        {"UMB name", [](Scene& s) { s.mcb(row_segment, 0x4000, 0x10, "UMB"); }, dr_dos,
         "[Unknown]      <[DR-DOS] 7.03 (6.0)>"},

        // What follows a non-program label in upper memory
        {"upper memory, owned by the first block's segment",
         [](Scene& s) { s.mcb(row_segment, 0x0253, 0x10); }, [] { BlockWalk.in_upper_memory = 1; },
         "Reserved       [MS-DOS] "},
        {"upper memory, owned by DOS", [](Scene& s) { s.mcb(row_segment, 8, 0x10, "SD"); },
         [] { BlockWalk.in_upper_memory = 1; }, "ConfigSys      [DEVICE(s)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.scene(s);
        std::string text = row(s, c.facts);
        // substr throws when its start is past the end, so a row that is too short has to stop the
        // test here with a plain failure.
        ASSERT_GE(text.size(), label_column);
        EXPECT_EQ(text.substr(label_column), c.expected);
    }
}

// A program run by COMMAND /C COMMAND /C RUN.BAT: the two secondary shells
// are running, waiting for it (their PSP is on its parent chain, or they
// are their own parents, as FreeCOM makes itself), not resident. Their environments' name fields hold stale bytes; the blocks are
// named by their owner.
TEST(MapBlockRow, ProgramsOnTheParentChainAreRunning)
{
    struct Case {
        const char* name;
        const char* own_parent;  // the shell that started ZEPLOD
        const char* c2_label;
        const char* c3_label;
        bool own_parents = false;  // FreeCOM: each shell its own parent
    };
    // The parent words are followed upwards from ZEPLOD. Started by C3, the chain is C3, C2,
    // COMMAND, so both shells are parents; started by C2, it misses C3, which counts as resident.
    // With shells that are their own parents the chain ends at C3 and does not reach C2, yet C2
    // must be labelled a parent because it names itself.
    const Case cases[] = {
        {"run from the inner shell", "C3", "Parent Pgm     COMMAND", "Parent Pgm     COMMAND"},
        {"run from the outer one", "C2", "Parent Pgm     COMMAND", "TSR            COMMAND"},
        {"run from the primary shell", "COMMAND", "TSR            COMMAND", "TSR            COMMAND"},
        {"FreeCOM: shells their own parents", "C3", "Parent Pgm     COMMAND", "Parent Pgm     COMMAND", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block own = own_block("ZEPLOD");
        own.parent_label = c.own_parent;
        ImageBuilder b;
        // Unlike the tests that print one row, this one runs a complete chain. The labels C2 and
        // C3 tell apart two blocks that both carry the name COMMAND; the third argument of
        // program_block is the label of the parent.
        b.with_chain({dos_block(0x00B0, "SD"), program_block("COMMAND", 0x00B8, "COMMAND"),
                      env_block("COMMAND", {"PATH=."}, "", 0x0010),
                      program_block("C2", 0x00B8, c.own_parents ? "C2" : "COMMAND").with_name("COMMAND"),
                      env_block("C2", {"PATH=."}, "", 0x0010).with_name("$}V$"),
                      program_block("C3", 0x00B8, c.own_parents ? "C3" : "C2").with_name("COMMAND"),
                      env_block("C3", {"PATH=."}, "", 0x0010).with_name("quired p"),
                      program_block("KEEP", 0x0040, "C2"), env_block("KEEP", {"A=B"}, "C:\\KEEP.COM"),
                      env_block("ZEPLOD", {}, "C:\\ZEPLOD.EXE"), own});
        b.with_device_info(0x0000);
        RunResult r = run_image(b.build());
        ASSERT_EQ(r.exit_code, 0) << r.stop_message;
        // Finds the row by the blank and four hex digits at its start and cuts it from column 34
        // to the carriage return. A missing row gives an empty string, so the comparison fails
        // instead of substr throwing.
        auto row_of = [&](const std::string& label) {
            char seg[8];
            std::snprintf(seg, sizeof seg, " %04X", b.block_segment(label));
            const size_t at = r.output.find(seg);
            return at == std::string::npos ? std::string()
                                           : r.output.substr(at + label_column, r.output.find('\r', at) - at - label_column);
        };
        EXPECT_EQ(row_of("C2"), c.c2_label);
        EXPECT_EQ(row_of("C3"), c.c3_label);
        EXPECT_EQ(row_of("KEEP"), "TSR            KEEP.COM");  // started by C2, it stayed
        // The shells' environments hold no program path, so the name comes from the owner's
        // header; the line end right after it excludes anything appended.
        EXPECT_NE(r.output.find("Environment    COMMAND\r\n"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("$}V$"), std::string::npos);
        EXPECT_EQ(r.output.find("quired"), std::string::npos);
    }
}

// A block in upper memory that owns itself without a PSP at its start is a
// driver loaded high when a header of the device chain lies in it, else a
// program loaded high that overwrote its PSP (CTMOUSE: 28 31 D4 CF there).
TEST(MapBlockRow, SelfOwnedBlocksInUpperMemory)
{
    struct Case {
        const char* name;
        bool upper;
        uint8_t dos_major;
        bool chain_leads_here;  // the NUL device's next header lies in the block
        const char* expected;
    };
    // The second case is the base, and each of the others changes one condition of it: a driver
    // header in the block, conventional memory, or DOS 3. Any one of these turns TSR into Device.
    const Case cases[] = {
        {"a driver loaded high", true, 6, true, "Device         CTMOUSE"},
        {"a program loaded high, its PSP overwritten", true, 6, false, "TSR            CTMOUSE"},
        {"the same in conventional memory stays a device", false, 6, false, "Device         <[MS-DOS] 6.22 kernel>"},
        {"DOS 3: no loading high, a device", true, 3, false, "Device         CTMOUSE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.mcb(row_segment, row_segment + 1, 0xCF, "CTMOUSE");
        s.bytes(row_segment + 1, 0, {0x28, 0x31, 0xD4, 0xCF});
        // List of Lists at 1800:0000: NUL's header at +22h, then a driver
        // elsewhere or in the block, then the end of the chain; a loop back
        // to NUL is cut by the step limit.
        const uint16_t driver = c.chain_leads_here ? row_segment + 0x10 : 0x1900;
        // A far pointer, offset word first and segment word second, each low byte first: 00 00 10
        // 30 leads to 3010h, which lies in the block's data from 3001h to 30CFh; 1900h does not.
        s.bytes(0x1800, 0x22, {0x00, 0x00, static_cast<uint8_t>(driver), static_cast<uint8_t>(driver >> 8)});
        s.bytes(driver, 0, {0x22, 0x00, 0x00, 0x18});
        // The row helper takes a plain function pointer, which a lambda with captures cannot
        // become. A static is reachable without a capture; it is assigned in its own statement
        // because an initialiser would run for the first case alone.
        static const Case* now;
        now = &c;
        std::string text = row(s, [] {
            SystemFacts.lol = FarAddress{0x0000, 0x1800};
            SystemFacts.dos_major = now->dos_major;
            BlockWalk.in_upper_memory = now->upper;
        });
        ASSERT_GE(text.size(), label_column);
        EXPECT_EQ(text.substr(label_column), c.expected);
    }
}

// The environment of such a program: its block is owned by the program,
// whose PSP (overwritten at its start only) still points to it.
TEST(MapBlockRow, EnvironmentOfAProgramLoadedHigh)
{
    struct Case {
        const char* name;
        bool upper;
        uint16_t env_word;  // PSP 2Ch of the owner
        const char* expected;
    };
    const Case cases[] = {
        {"in upper memory", true, row_segment + 1, "Environment    CTMOUSE"},
        {"a block the PSP does not point to", true, 0x4444, "Device         CTMOUSE"},
        {"in conventional memory", false, row_segment + 1, "Device         <[MS-DOS] 6.22 kernel>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        const uint16_t program = row_segment + 0x11;
        // The row is the environment: 10h paragraphs from 3001h, so the program's header follows
        // at 3011h and its PSP at 3012h, which is the owner written here.
        s.mcb(row_segment, program + 1, 0x10);
        s.mcb(program, program + 1, 0xCF, "CTMOUSE");
        s.bytes(program + 1, 0, {0x28, 0x31, 0xD4, 0xCF});
        // The program overwrote four bytes at the start of its PSP; the environment word at 2Ch
        // lies beyond them. In the first and third case it holds 3001h, the paragraph behind the
        // row's header.
        s.image.with_word(program + 1, 0x2C, c.env_word);
        static const Case* now;
        now = &c;
        std::string text = row(s, [] { BlockWalk.in_upper_memory = now->upper; });
        ASSERT_GE(text.size(), label_column);
        EXPECT_EQ(text.substr(label_column), c.expected);
    }
}

TEST(MapBlockRow, FullPageStartsANewPageWithTheHeader)
{
    Scene s;
    s.mcb(row_segment, 0, 0x100);
    std::string text = run_map(s, [] {
        PagerState.pausing = 1;
        PagerState.redirected = 1;
        // The number for the next page header: the break prints Page 2 and then the counter moves
        // to 3.
        PagerState.page_number = 2;
        PagerState.line_count = 25;
        print_block_row();
        EXPECT_EQ(PagerState.line_count, 4);
        EXPECT_EQ(PagerState.page_number, 3);
    });
    const std::string page_end = "\r\f\r\n";
    size_t end = text.find(page_end);
    // Guards the arithmetic below: npos plus 4 wraps round to 3, and the checks would go on with
    // the wrong text.
    ASSERT_NE(end, std::string::npos);
    std::string after = text.substr(end + page_end.size());
    EXPECT_EQ(after.find("  MCB     Owner"), 0u);
    EXPECT_NE(after.find("Page 2\r\n"), std::string::npos);
    // 58 is the length of the row: 34 columns, 15 for the label and 9 for "[MS-DOS] ".
    EXPECT_EQ(after.substr(after.size() - 58),
              " 3000     0000     4096     N/A   Available      [MS-DOS] ");
}

TEST(MapBlockRow, NoPageBreakWithoutPausing)
{
    Scene s;
    s.mcb(row_segment, 0, 0x100);
    std::string text = run_map(s, [] {
        // Far past a full page, yet without pausing no break may come. The count also stays at 200
        // after the row: print_block_row neither ends the line nor counts it.
        PagerState.line_count = 200;
        print_block_row();
        EXPECT_EQ(PagerState.line_count, 200);
    });
    EXPECT_EQ(text, " 3000     0000     4096     N/A   Available      [MS-DOS] ");
}

// Free upper-memory blocks count whole, header included; the largest is kept.
TEST(MapBlockRow, UpperMemoryTotals)
{
    Scene s;
    // The segments form a real chain: C000h + 1 + 100h = C101h, C101h + 1 + 200h = C302h, and
    // C302h + 1 + 101h = C404h.
    s.mcb(0xC000, 0, 0x100);             // free, 1010h bytes with its header
    s.mcb(0xC101, 0x4000, 0x200, "TSR");  // used, 2010h
    s.mcb(0xC302, 0, 0x101);             // free, one paragraph larger
    s.mcb(0xC404, 0, 0x080);             // free, smaller
    run_map(s, [] {
        BlockWalk.in_upper_memory = 1;
        for (int32_t at : {0xC000, 0xC101, 0xC302, 0xC404}) {
            BlockWalk.cursor = at;
            // Text left from one row would be shown as the segment of the next, in the way the
            // A000 row above uses it.
            BlockWalk.segment_text.clear();
            print_block_row();
        }
        // The total starts at -16, as the next test shows, and takes in used blocks too: 4850h -
        // 10h = 4840h.
        EXPECT_EQ(MemoryTotals.umb_total, -16 + 0x1010 + 0x2010 + 0x1020 + 0x0810);
        EXPECT_EQ(MemoryTotals.umb_free, 0x1010 + 0x1020 + 0x0810);
        // The largest is neither the first free block nor the last one, so keeping either of those
        // would fail.
        EXPECT_EQ(MemoryTotals.umb_largest, 0x1020);
    });
}

TEST(MapBlockRow, ConventionalBlocksAreNotInTheUpperTotals)
{
    Scene s;
    // A free block, which in upper memory would raise each of the three totals; here they keep
    // their starting values.
    s.mcb(row_segment, 0, 0x100);
    run_map(s, [] {
        print_block_row();
        EXPECT_EQ(MemoryTotals.umb_total, -16);
        EXPECT_EQ(MemoryTotals.umb_free, 0);
        EXPECT_EQ(MemoryTotals.umb_largest, 0);
    });
}

TEST(MapBlockRow, EndedChainPrintsNothing)
{
    Scene s;
    s.mcb(row_segment, 0, 0x100);
    std::string text = run_map(s, [] {
        // The header at 3000h is a valid free block, so the flag alone keeps the row from being
        // printed.
        BlockWalk.chain_ended = 1;
        print_block_row();
        // The flag has to survive the call, so that it still marks the chain as ended afterwards.
        EXPECT_EQ(BlockWalk.chain_ended, 1);
    });
    EXPECT_EQ(text, "");
}

} // namespace
