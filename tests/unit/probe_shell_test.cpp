// The shell and DOS-flavour probe: environment lookups bounded by the
// environment block, the own-name test, 4DOS/NDOS, DR-DOS/NW-DOS and the
// command processor's segment from INT 2Fh AX=5500h.
#include <gtest/gtest.h>

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "host/sim/sim_run.h"
#include "probe/probe.h"
#include "probe/shell.h"
#include "summary_run.h"
#include "support/image_builder.h"

using namespace std::string_literals;

namespace {

constexpr uint16_t env_segment = 0x5000;  // inside the program's own block, unused

// The text is taken by its length, not up to a terminating zero.
std::string text_of(const ShortText<79>& t) { return std::string(t.text, t.length); }

// The default machine with the program's environment replaced by `bytes`, in
// a block of `paragraphs` whose memory control block sits just below it.
ImageBuilder with_environment(const std::string& bytes, uint16_t paragraphs)
{
    // The word at 2Ch of the PSP names the environment segment. The block header at 4FFFh holds
    // the type, the owner and the size, with the low byte of each word first. The size is
    // independent of the text: a longer `bytes` is still written in full, so a lookup that ignored
    // the size would find what lies beyond the block.
    ImageBuilder image;
    const uint16_t psp = image.psp();
    image.with_word(psp, 0x2C, env_segment)
        .with_bytes(env_segment - 1, 0,
                    {'M', static_cast<uint8_t>(psp), static_cast<uint8_t>(psp >> 8),
                     static_cast<uint8_t>(paragraphs), static_cast<uint8_t>(paragraphs >> 8)})
        .with_text(env_segment, 0, bytes);
    return image;
}

// Runs single probe steps inside a simulated program instead of the whole probe. The steps run
// before this returns, so they may capture the caller's locals by reference and the caller can
// read SystemFacts afterwards.
void run_steps(const ImageBuilder& image, const std::function<void()>& steps)
{
    run_program(image.build(), [&] {
        // The record is global and would otherwise carry values from one table row into the next.
        // Apart from the PSP, a step that depends on an earlier one, such as the DOS version, must
        // have that fact set by the caller.
        SystemFacts = SystemFactsRecord{};
        SystemFacts.own_psp = machine_own_psp();
        steps();
        machine_exit(0);
    });
}

TEST(ProbeShell, EnvValueStaysInsideTheEnvironmentBlock)
{
    const std::string long_value(100, 'v');
    // 300 characters whose 80th begins "OS=": not the start of an entry
    const std::string junk = "JUNK=" + std::string(74, 'j') + "OS=FAKE" + std::string(214, 'j');
    // An unset variable and one with an empty value both give an empty text, so the lookup cannot
    // tell them apart.
    struct Case {
        const char* name;
        std::string env;
        uint16_t paragraphs;
        const char* lookup;
        std::string value;
    };
    // The s suffix keeps the zeros inside the literals; a plain string would end at the first.
    // Sizes are in paragraphs of 16 bytes: "X=1", its zero and "Y=2222222222" make 4 + 12 = 16, so
    // a block of 1 ends just before the "3". The long entry keeps 79 - 5 = 74 characters of its
    // value, since "LONG=" takes 5. The 300-character row needs 310 bytes and has 20 * 16 = 320.
    const Case cases[] = {
        {"among others", "COMSPEC=C:\\COMMAND.COM\0OS=DRDOS\0VER=6.0\0\0"s, 4, "OS", "DRDOS"},
        {"first match wins", "OS=ONE\0OS=TWO\0\0"s, 1, "OS", "ONE"},
        {"NAMEX= is not NAME", "OSX=NO\0OS=YES\0\0"s, 1, "OS", "YES"},
        {"only NAMEX=", "OSX=NO\0\0"s, 1, "OS", ""},
        {"names are case-sensitive", "os=DRDOS\0\0"s, 1, "OS", ""},
        {"not set", "PATH=C:\\DOS\0\0"s, 1, "VER", ""},
        {"empty value", "VER=\0\0"s, 1, "VER", ""},
        // name, "=" and value hold 79 characters together
        {"entry cut to 79", "LONG=" + long_value + "\0NEXT=1\0\0"s, 8, "LONG", long_value.substr(0, 74)},
        {"after a cut entry", "LONG=" + long_value + "\0NEXT=1\0\0"s, 8, "NEXT", "1"},
        {"300 characters ahead", junk + "\0OS=REAL\0\0"s, 20, "OS", "REAL"},
        {"empty environment", "\0\0"s, 1, "OS", ""},
        // a lone zero first is no end of the list
        {"leading zero", "\0OS=DRDOS\0\0"s, 1, "OS", "DRDOS"},
        // no double zero in the 16 bytes of the block: what lies beyond is never read
        {"entry cut by the block's end", "X=1\0Y=2222222222" "3\0OS=DRDOS\0\0"s, 1, "Y", "2222222222"},
        {"variable beyond the block's end", "X=1\0Y=2222222222" "3\0OS=DRDOS\0\0"s, 1, "OS", ""},
        {"block of no size", "OS=DRDOS\0\0"s, 0, "OS", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value no row expects, so a run that ends before the lookup fails even where the
        // expected text is empty.
        std::string value = "unset";
        run_steps(with_environment(c.env, c.paragraphs), [&] {
            ShortText<79> found;
            env_value(c.lookup, found);
            // Copied out here because `found` is gone when the step returns.
            value = text_of(found);
        });
        EXPECT_EQ(value, c.value);
    }
}

// The name searched for is a backslash, the MCB name without blanks and up to its first zero, then
// ".EXE". The backslash keeps RAD2 from matching inside XRAD2. The built name is stored even when
// it is not found or DOS 2 has no path to search; mcb_names_valid alone tells whether the path
// confirmed it. The comparison is case-sensitive.
TEST(ProbeShell, OwnNameFoundInTheProgramsPath)
{
    struct Case {
        const char* name;
        std::string mcb_name;  // the 8 bytes at 08h of the program's own MCB
        std::string path;      // after the variables and the count word
        uint16_t paragraphs;
        uint8_t dos_major;
        const char* own_name;
        uint8_t valid;
    };
    const Case cases[] = {
        {"started as C:\\UTIL\\RAD2.EXE", "RAD2\0\0\0\0"s, "C:\\UTIL\\RAD2.EXE", 4, 5, "\\RAD2.EXE", 1},
        {"DOS 3 with MCB names", "RAD2\0\0\0\0"s, "C:\\UTIL\\RAD2.EXE", 4, 3, "\\RAD2.EXE", 1},
        {"path in lower case", "RAD2\0\0\0\0"s, "c:\\util\\rad2.exe", 4, 5, "\\RAD2.EXE", 0},
        {"eight letters", "ZEPLODXY"s, "A:\\ZEPLODXY.EXE", 4, 5, "\\ZEPLODXY.EXE", 1},
        {"blanks are skipped", "RA D2   "s, "C:\\RAD2.EXE", 4, 5, "\\RAD2.EXE", 1},
        {"a zero ends the name", "RAD2\0XY\0"s, "C:\\RAD2.EXE", 4, 5, "\\RAD2.EXE", 1},
        {"name field empty", "\0RAD2\0\0\0"s, "C:\\RAD2.EXE", 4, 5, "\\.EXE", 0},
        {"only a longer name in the path", "RAD2\0\0\0\0"s, "C:\\XRAD2.EXE", 4, 5, "\\RAD2.EXE", 0},
        // DOS 2 puts no path after the variables
        {"DOS 2", "RAD2\0\0\0\0"s, "C:\\RAD2.EXE", 4, 2, "\\RAD2.EXE", 0},
        // the block's 16 bytes end inside the path, before ".EXE"
        {"path cut by the block's end", "RAD2\0\0\0\0"s, "C:\\RAD2.EXE", 1, 5, "\\RAD2.EXE", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "A=1" and two zeros end the variables, the count word 0001h follows low byte first, and
        // the path starts at offset 7. A block of 1 paragraph therefore leaves 16 - 7 = 9 bytes of
        // path, "C:\RAD2.E", and "\RAD2.EXE" is not found.
        ImageBuilder image = with_environment("A=1\0\0\x01\0"s + c.path + "\0"s, c.paragraphs);
        // A program's memory control block lies one paragraph below its PSP, with the name in the
        // 8 bytes from 08h.
        image.with_text(static_cast<uint16_t>(image.psp() - 1), 0x08, c.mcb_name);
        run_steps(image, [&] {
            // run_steps has cleared the record and the step that reads the version does not run
            // here, so the version is set by hand before the probe of the name.
            SystemFacts.dos_major = c.dos_major;
            probe_own_name();
        });
        EXPECT_EQ(text_of(SystemFacts.own_name), c.own_name);
        EXPECT_EQ(SystemFacts.mcb_names_valid, c.valid);
    }
}

// Three sources can give the shell's segment. A 4DOS-type shell that answers wins with its own
// PSP; otherwise 5500h is asked, if the system is MS-DOS 5 or later, and its DS is used; failing
// that, the INT 2Eh vector's segment stays. DR-DOS and NW-DOS keep the vector even when they
// report version 6.
TEST(ProbeShell, ShellAndDosFlavour)
{
    // Made-up segments for two of the sources, so that the value in shell_segment shows where it
    // came from.
    constexpr uint16_t shell4_psp = 0x1234;
    constexpr uint16_t answered_segment = 0x0BAD;
    enum Segment { int2e, shell4, answered };
    enum Answer { ds_given, unknown_function, carry_set };
    struct Case {
        const char* name;
        uint8_t dos_major;
        // The variables of the program's own environment. The shell's environment in the chain
        // holds just the plain COMSPEC, so the OS, VER and NDOS rows also show whose environment
        // is read.
        std::vector<std::string> vars;
        bool shell4_answers;
        Answer answer_5500;
        const char* dos_name;
        const char* dos_tag;
        const char* version_text;
        const char* shell_tag;
        const char* comspec;
        Segment segment;
        bool asked_5500;
    };
    const std::string command = "COMSPEC=C:\\COMMAND.COM";
    // The NDOS and 4DOS rows get the same answer from the shell call and differ in COMSPEC, so the
    // tag has to follow from that path, which is stored in capitals. VER replaces the kernel's
    // version for DR-DOS and NW-DOS and is ignored for MS-DOS: OS=drdos with VER=6.0 on DOS 5
    // still reads "5.0".
    const Case cases[] = {
        {"MS-DOS 5", 5, {command}, false, ds_given,
         "MS-DOS", "[MS-DOS] ", "5.0", "[COMMAND]", "", answered, true},
        // a handler that does not know 5500h gives back the program's own DS
        {"5500h unknown to the handler", 5, {command}, false, unknown_function,
         "MS-DOS", "[MS-DOS] ", "5.0", "[COMMAND]", "", int2e, true},
        {"5500h fails", 6, {command}, false, carry_set,
         "MS-DOS", "[MS-DOS] ", "6.0", "[COMMAND]", "", int2e, true},
        {"DOS 4", 4, {command}, false, ds_given,
         "MS-DOS", "[MS-DOS] ", "4.0", "[COMMAND]", "", int2e, false},
        {"DR-DOS", 6, {command, "OS=DRDOS", "VER=6.0"}, false, ds_given,
         "DR-DOS", "[DR-DOS] ", "6.0", "[COMMAND]", "", int2e, false},
        {"NW-DOS", 6, {"OS=NWDOS", "VER=7", command}, false, ds_given,
         "NW-DOS", "[NW-DOS] ", "7", "[COMMAND]", "", int2e, false},
        {"OS in lower case", 5, {"OS=drdos", "VER=6.0"}, false, ds_given,
         "MS-DOS", "[MS-DOS] ", "5.0", "[COMMAND]", "", answered, true},
        {"OS with a trailing blank", 5, {"OS=DRDOS ", "VER=6.0"}, false, ds_given,
         "MS-DOS", "[MS-DOS] ", "5.0", "[COMMAND]", "", answered, true},
        {"DR-DOS without VER: the kernel's version", 3, {"OS=DRDOS"}, false, ds_given,
         "DR-DOS", "[DR-DOS] ", "3.0", "[COMMAND]", "", int2e, false},
        {"VER cut to 5", 3, {"OS=DRDOS", "VER=Release 7"}, false, ds_given,
         "DR-DOS", "[DR-DOS] ", "Relea", "[COMMAND]", "", int2e, false},
        {"NDOS", 6, {"COMSPEC=c:\\ndos\\ndos.com"}, true, ds_given,
         "MS-DOS", "[MS-DOS] ", "6.0", "[NDOS]   ", "C:\\NDOS\\NDOS.COM", shell4, false},
        {"4DOS", 6, {"COMSPEC=c:\\4dos\\4dos.com"}, true, ds_given,
         "MS-DOS", "[MS-DOS] ", "6.0", "[4DOS]", "C:\\4DOS\\4DOS.COM", shell4, false},
        // COMSPEC is read only when a 4DOS-type shell answers
        {"NDOS named, no such shell", 6, {"COMSPEC=C:\\NDOS\\NDOS.COM"}, false, ds_given,
         "MS-DOS", "[MS-DOS] ", "6.0", "[COMMAND]", "", answered, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        image.with_dos_version(c.dos_major, 0)
            .with_chain({dos_block(0x00B0, "SD"), program_block("COMMAND", 0x00B8, "COMMAND"),
                         env_block("COMMAND", {command}, "", 0x0010),
                         env_block("ZEPLOD", c.vars, "C:\\ZEPLOD.EXE"), own_block("ZEPLOD")});
        // AX = 44DDh is the sign that a 4DOS-type shell is there; BX and CX then carry the version
        // and PSP checked below. Without this answer both facts must be 0.
        if (c.shell4_answers)
            image.answer_int(0x2F, {{"ax", 0xD44D}, {"bx", 0}}, {{"ax", 0x44DD}, {"bx", 0x0106}, {"cx", shell4_psp}});
        // The answer is set up in the rows that must not ask as well, so asked_5500 tests the
        // decision and not the machine. With carry set DS still holds 0BADh, which the probe has
        // to disregard.
        if (c.answer_5500 == ds_given)
            image.answer_int(0x2F, {{"ax", 0x5500}}, {{"ds", answered_segment}, {"cf", 0}});
        else if (c.answer_5500 == carry_set)
            image.answer_int(0x2F, {{"ax", 0x5500}}, {{"ds", answered_segment}, {"cf", 1}});
        else
            image.answer_int(0x2F, {{"ax", 0x5500}}, {});  // every register as it went in
        // block_segment gives the memory control block; the program begins one paragraph above it,
        // where the INT 2Eh vector is expected to point.
        const uint16_t int2e_segment = static_cast<uint16_t>(image.block_segment("COMMAND") + 1);

        RunResult run = run_probe(image);
        EXPECT_STREQ(SystemFacts.dos_name, c.dos_name);
        EXPECT_STREQ(SystemFacts.dos_tag, c.dos_tag);
        EXPECT_EQ(std::string(SystemFacts.dos_version_text.text, SystemFacts.dos_version_text.length),
                  c.version_text);
        // Trailing blanks count in this comparison: "[NDOS]   " is filled up to the nine
        // characters of "[COMMAND]", while "[4DOS]" is expected without any.
        EXPECT_STREQ(SystemFacts.shell_tag, c.shell_tag);
        EXPECT_EQ(text_of(SystemFacts.comspec), c.comspec);
        EXPECT_EQ(SystemFacts.dr_dos, std::string(c.dos_name) != "MS-DOS");
        EXPECT_EQ(SystemFacts.int2e_segment, int2e_segment);
        const uint16_t segment = c.segment == int2e ? int2e_segment : c.segment == shell4 ? shell4_psp
                                                                                          : answered_segment;
        EXPECT_EQ(SystemFacts.shell_segment, segment);
        EXPECT_EQ(SystemFacts.shell4_present, c.shell4_answers);
        EXPECT_EQ(SystemFacts.shell4_version, c.shell4_answers ? 0x0106 : 0);
        EXPECT_EQ(SystemFacts.shell4_psp, c.shell4_answers ? shell4_psp : 0);
        // Counted over the whole run, so asking 5500h a second time fails as well.
        size_t asked = 0;
        for (const TraceEvent& e : trace_calls(run.trace, CallKind::interrupt, 0x2F))
            asked += e.in.ax == 0x5500;
        EXPECT_EQ(asked, c.asked_5500 ? 1u : 0u);
    }
}

// The kernels named apart: FreeDOS by its OEM number, the DR-DOS family by
// its answer to AX=4452h (carry clear, a version code in AX) or OS=OPENDOS;
// the family then follows the DR-DOS rules (dr_dos, VER as the version
// when it is set).
TEST(ProbeShell, KernelFamilies)
{
    // `none` registers no answer at all, unlike carry_set, which refuses the call with an error
    // code in AX.
    enum Answer4452 { none, carry_set, version_code };
    struct Case {
        const char* name;
        uint8_t oem;
        Answer4452 answer;
        std::vector<std::string> vars;
        const char* dos_name;
        const char* dos_tag;
        const char* version_text;
    };
    // Version 7.10 and VER=7 differ on purpose: "7" shows that VER was used and "7.10" that the
    // kernel's number was. OS=NWDOS decides the name even when the kernel answers 4452h with a
    // version code, and OS=OPENDOS is enough when it refuses.
    const Case cases[] = {
        {"FreeDOS: OEM FDh, 4452h refused", 0xFD, carry_set, {}, "FreeDOS", "[FreeDOS] ", "7.10"},
        {"MS-DOS: 4452h refused", 0x00, carry_set, {}, "MS-DOS", "[MS-DOS] ", "7.10"},
        // a handler that does not know the call leaves AX as it went in
        {"4452h unanswered", 0xFF, none, {}, "MS-DOS", "[MS-DOS] ", "7.10"},
        {"OpenDOS: 4452h answered, OS=OPENDOS, VER=7", 0x00, version_code, {"OS=OPENDOS", "VER=7"}, "DR-DOS",
         "[DR-DOS] ", "7"},
        {"Enhanced DR-DOS: no OS or VER, the kernel's version", 0x00, version_code, {}, "DR-DOS", "[DR-DOS] ",
         "7.10"},
        {"OS=OPENDOS alone", 0x00, carry_set, {"OS=OPENDOS", "VER=7"}, "DR-DOS", "[DR-DOS] ", "7"},
        {"the family's kernel with OS=NWDOS", 0x00, version_code, {"OS=NWDOS", "VER=7"}, "NW-DOS", "[NW-DOS] ",
         "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        image.with_dos_version(7, 10).with_dos_oem(c.oem).with_chain(
            {dos_block(0x00B0, "SD"), program_block("COMMAND", 0x00B8, ""),
             env_block("ZEPLOD", c.vars, "C:\\ZEPLOD.EXE"), own_block("ZEPLOD")});
        if (c.answer == carry_set)
            image.answer_int(0x21, {{"ax", 0x4452}}, {{"ax", 0x0001}, {"cf", 1}});
        else if (c.answer == version_code)
            image.answer_int(0x21, {{"ax", 0x4452}}, {{"ax", 0x1072}, {"cf", 0}});
        run_probe(image);
        EXPECT_STREQ(SystemFacts.dos_name, c.dos_name);
        EXPECT_STREQ(SystemFacts.dos_tag, c.dos_tag);
        EXPECT_EQ(std::string(SystemFacts.dos_version_text.text, SystemFacts.dos_version_text.length),
                  c.version_text);
        // The letter after the bracket tells the family: D for DR-DOS and N for NW-DOS set dr_dos,
        // M and F do not. A new row whose tag begins with D or N falls under this rule.
        EXPECT_EQ(SystemFacts.dr_dos, c.dos_tag[1] == 'D' || c.dos_tag[1] == 'N');
    }
}

// FreeDOS points INT 2Eh into its kernel: the shell is then the first program
// of the chain that is its own parent and begins with a PSP, for the labels
// and the summary.
TEST(ProbeShell, ShellFoundInTheChainWhenInt2eIsNoProgram)
{
    struct Case {
        const char* name;
        bool vector_in_kernel;
        bool shell_own_parent;
        bool answer_5500;
        bool shell_found;  // else the shell stays where INT 2Eh or 5500h put it
        // The default lets the other rows leave the member out; the last one turns it off.
        bool psp_marker = true;  // the shell's block begins with INT 20h
    };
    // With the vector in the kernel the segment starts as 00D8h. The chain replaces it in the
    // first row; without a program that is its own parent, or without INT 20h at its start, 00D8h
    // stays. An answer to 5500h comes first: 0BADh is kept although the chain holds a suitable
    // program.
    const Case cases[] = {
        {"FreeDOS: INT 2Eh into the kernel", true, true, false, true},
        {"INT 2Eh at the shell's PSP", false, true, false, true},
        {"no program is its own parent", true, false, false, false},
        {"5500h named the shell", true, true, true, false},
        {"its own parent, but no INT 20h at its start", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        // An empty parent name makes COMMAND its own parent; naming ZEPLOD gives it another
        // program as parent, so it no longer passes for the shell.
        image.with_dos_version(7, 10).with_chain(
            {dos_block(0x00B0, "SD"), program_block("COMMAND", 0x00B8, c.shell_own_parent ? "" : "ZEPLOD"),
             env_block("COMMAND", {"PATH=."}, "", 0x0010), env_block("ZEPLOD", {}, "C:\\ZEPLOD.EXE"),
             own_block("ZEPLOD")});
        if (c.vector_in_kernel)
            image.with_vector(0x2E, 0x00D8, 0x118A);
        if (c.answer_5500)
            image.answer_int(0x2F, {{"ax", 0x5500}}, {{"ds", 0x0BAD}, {"cf", 0}});
        else
            image.answer_int(0x2F, {{"ax", 0x5500}}, {});  // unanswered, as on FreeDOS
        const uint16_t shell = static_cast<uint16_t>(image.block_segment("COMMAND") + 1);
        // Clears the two bytes of the INT 20h instruction and leaves the parent entry alone, so
        // the row tests the marker by itself.
        if (!c.psp_marker)
            image.with_word(shell, 0, 0x0000);
        // The whole program is run here, not just the probe, because the printed map and summary
        // are checked too.
        RunOptions o;
        o.switches = {"/N"};
        RunResult run = run_image(image.build(), o);
        // If the chain gave no shell, the segment is the one from 5500h when that was answered,
        // else the kernel's.
        const uint16_t expected = c.shell_found ? shell : c.answer_5500 ? 0x0BAD : 0x00D8;
        EXPECT_EQ(SystemFacts.shell_segment, expected);
        char row[80], location[80];
        // The row is built with the COMMAND block's own segment and the location with the expected
        // one. Where the shell is not found, the label must therefore be missing at COMMAND, while
        // the summary line is still printed with 0BADh or 00D8h. The blanks are part of the
        // search, so a change to the column layout fails here.
        std::snprintf(row, sizeof row, "%04X   SystemShell    [COMMAND]", shell);
        std::snprintf(location, sizeof location, "SHELL Location                    CNV - %04X - [COMMAND]", expected);
        EXPECT_EQ(run.output.find(row) != std::string::npos, c.shell_found) << row;
        EXPECT_NE(run.output.find(location), std::string::npos) << location;
    }
}

}  // namespace
