// The test image builder: the default machine is a walkable DOS 5 machine,
// chains, answers and drivers come out as asked; and the report comparison.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/sim/sim_run.h"
#include "platform/machine.h"
#include "support/image_builder.h"
#include "support/image_writer.h"
#include "support/report_compare.h"

namespace {

// Runs checks as if they were the program on a simulated machine, so that a built image is read
// through the same machine calls the report uses. An ASSERT that fails in the body returns from
// the body alone, and machine_exit still ends the run. The tests build an image, then walk its
// block chain, environment, vectors and drivers from within. The later ones compare whole reports:
// their text, and runs of an image before and after saving.
void inside(const MachineImage& image, const std::function<void()>& body)
{
    run_program(image, [&] {
        body();
        machine_exit(0);
    });
}

// Takes a fixed number of bytes, zeros included, because the environment's end is a double zero
// that the caller has to search for.
std::string env_text(uint16_t segment, uint16_t bytes)
{
    std::string s;
    for (uint16_t i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>(machine_byte(segment, i)));
    return s;
}

// One memory control block; size is in paragraphs and leaves out the block's own header paragraph.
struct Row {
    uint16_t segment;
    char signature;
    uint16_t owner;
    uint16_t size;
};

// The chain from the List of Lists, as the report walks it.
std::vector<Row> walk_chain()
{
    // AH=52h returns the List of Lists in ES:BX, and the word just before it holds the segment of
    // the first block.
    Regs r = machine_regs(0x5200);
    machine_int(0x21, r);
    uint16_t segment = machine_word(r.es, static_cast<uint16_t>(r.bx - 2));
    std::vector<Row> rows;
    // The bound stops a chain that loops back on itself from hanging the test; such a walk returns
    // 50 rows.
    for (int guard = 0; guard < 50; ++guard) {
        Row row{segment, static_cast<char>(machine_byte(segment, 0)), machine_word(segment, 1),
                machine_word(segment, 3)};
        rows.push_back(row);
        // The row is stored before this check, so the closing 'Z' block, or one with a damaged
        // signature, is still the last row returned.
        if (row.signature != 'M')
            break;
        // The extra 1 steps over the header: a block of 40h paragraphs at 0253h is followed by one
        // at 0294h.
        segment = static_cast<uint16_t>(segment + row.size + 1);
    }
    return rows;
}

TEST(ImageBuilder, DefaultMachineIsAPlainDos5)
{
    MachineImage image = ImageBuilder().build();
    inside(image, [&] {
        std::vector<Row> rows = walk_chain();
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0].segment, 0x0253);
        EXPECT_EQ(rows[0].owner, 0x0008);
        EXPECT_EQ(rows.back().signature, 'Z');

        // The program's own block is the last and runs to the top of memory.
        uint16_t psp = machine_own_psp();
        // A block's header lies one paragraph below its contents, so the PSP is at the header's
        // segment plus 1.
        EXPECT_EQ(rows.back().segment + 1, psp);
        EXPECT_EQ(rows.back().owner, psp);
        EXPECT_EQ(machine_word(psp, 0x02), 0xA000);
        EXPECT_EQ(rows.back().segment + rows.back().size + 1, 0xA000);
        // Words are read low byte first: 20CDh is the bytes CD 20, INT 20h, and 21CDh at 50h is
        // INT 21h.
        EXPECT_EQ(machine_word(psp, 0x00), 0x20CD);
        EXPECT_EQ(machine_word(psp, 0x50), 0x21CD);
        EXPECT_EQ(machine_byte(psp, 0x80), 0);
        EXPECT_EQ(machine_byte(psp, 0x81), 0x0D);

        // Its environment: strings, a double zero, the count word and the path.
        uint16_t env = machine_word(psp, 0x2C);
        EXPECT_EQ(machine_word(env - 1, 1), psp);
        std::string text = env_text(env, 80);
        // The length is given because a string built from the bare literal would stop at its first
        // zero and be empty.
        size_t end = text.find(std::string("\0\0", 2));
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(text.rfind("COMSPEC=C:\\COMMAND.COM", 0), 0u);
        EXPECT_EQ(text.substr(end + 2, 2), std::string("\x01\x00", 2));
        EXPECT_EQ(text.substr(end + 4, 14), std::string("C:\\ZEPLOD.EXE\0", 14));

        // The shell: its own parent, its INT 2Eh handler in its segment.
        uint16_t shell = static_cast<uint16_t>(rows[1].segment + 1);
        EXPECT_EQ(machine_word(shell, 0x16), shell);
        EXPECT_EQ(machine_word(psp, 0x16), shell);
        // AH=35h returns the vector for the interrupt in AL in ES:BX.
        Regs v = machine_regs(0x352E);
        machine_int(0x21, v);
        EXPECT_EQ(v.es, shell);

        Regs ver = machine_regs(0x3000);
        machine_int(0x21, ver);
        // AL holds the major version and AH the minor, so 5.00 reads as 0005h.
        EXPECT_EQ(ver.ax, 0x0005);
        EXPECT_EQ(machine_word(0x0040, 0x004A), 80);
        // The BIOS keeps the number of rows less one, so 24 means 25 rows.
        EXPECT_EQ(machine_byte(0x0040, 0x0084), 24);
        EXPECT_EQ(machine_word(0x0040, 0x0063), 0x03D4);
    });
}

TEST(ImageBuilder, ChainWithPlacedBlocksAndLabels)
{
    ImageBuilder b;
    b.with_chain({
        dos_block(0x0040, "SD"),
        program_block("COMMAND", 0x0080, "COMMAND"),
        program_block("MOUSE", 0x0100, "COMMAND", " /Y"),
        env_block("MOUSE", {"A=1"}, "C:\\MOUSE.COM"),
        free_block(0x0200).placed_at(0x1000),
        own_block("ZEPLOD", " /C"),
    });
    MachineImage image = b.build();
    // Each block takes its size plus a header paragraph: 0253h + 41h for DOS + 81h for COMMAND
    // puts MOUSE's header at 0315h.
    EXPECT_EQ(b.block_segment("MOUSE"), 0x0253 + 0x41 + 0x81);
    inside(image, [&] {
        uint16_t mouse = b.block_segment("MOUSE") + 1;
        uint16_t env = machine_word(mouse, 0x2C);
        EXPECT_EQ(env, b.block_segment("MOUSE") + 0x101 + 1);
        EXPECT_EQ(machine_word(env - 1, 1), mouse);
        // The string with its zero is 4 bytes, the closing zero 1, the count 2 and the path with
        // its zero 13; 20 bytes round up to two paragraphs.
        EXPECT_EQ(machine_word(env - 1, 3), 2);  // "A=1", zeros, count, path: 20 bytes
        EXPECT_EQ(machine_word(mouse, 0x16), b.block_segment("COMMAND") + 1);
        EXPECT_EQ(machine_byte(mouse, 0x80), 3);
        EXPECT_EQ(machine_byte(0x1000, 0), 'M');
        EXPECT_EQ(machine_word(0x1000, 1), 0);
        // The free block was placed at 1000h, away from the blocks before it, and the chain goes
        // on from there: header at 1201h, PSP at 1202h.
        EXPECT_EQ(machine_own_psp(), 0x1000 + 0x201 + 1);
        EXPECT_EQ(machine_byte(machine_own_psp(), 0x82), '/');
        EXPECT_EQ(machine_byte(machine_own_psp() - 1, 0), 'Z');
    });
}

TEST(ImageBuilder, AnswersReplaceTheDefaults)
{
    MachineImage image = ImageBuilder()
                             .with_dos_version(6, 22)
                             .answer_int(0x21, {{"ax", 0x3000}}, {{"ax", 0x0007}})
                             .answer_int(0x2F, {{"ax", 0x1600}}, {{"al", 0x03}})
                             .build();
    inside(image, [] {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            Regs r = machine_regs(0x3000);
            machine_int(0x21, r);
            EXPECT_EQ(r.ax, 0x0007);  // the default is gone, not next in line
        }
        Regs t = machine_regs(0x3306);
        machine_int(0x21, t);
        // BL is the major version and BH the minor, and 22 is 16h.
        EXPECT_EQ(t.bx, 0x1606);
        Regs w = machine_regs(0x1600);
        machine_int(0x2F, w);
        EXPECT_EQ(w.al, 0x03);
    });
    // "ex" names no register, so the builder has to throw and not drop the condition.
    EXPECT_THROW(ImageBuilder().answer_int(0x21, {{"ex", 1}}, {}), std::invalid_argument);
}

TEST(ImageBuilder, XmsAndEmsDrivers)
{
    XmsSetup xms;
    xms.free_kb = 0x3B40;
    EmsSetup ems;
    ems.handles = {{0x0000, 0x0018, ""}, {0x0001, 0x0004, "GAME"}};
    MachineImage image = ImageBuilder().with_xms(xms).with_ems(ems).build();
    inside(image, [&] {
        Regs r = machine_regs(0x4300);
        machine_int(0x2F, r);
        EXPECT_EQ(r.al, 0x80);
        r = machine_regs(0x4310);
        machine_int(0x2F, r);
        // The initializer takes the offset first, then the segment; the driver is called at the
        // ES:BX that AX=4310h returned.
        FarAddress entry{r.bx, r.es};
        EXPECT_EQ(entry.segment, xms.entry.segment);
        Regs f{};
        f.ah = 0x08;
        machine_xms(entry, f);
        EXPECT_EQ(f.dx, 0x3B40);

        // An EMS driver is recognized by its device name at offset 0Ah of the segment its INT 67h
        // vector points to, so only ES is used.
        r = machine_regs(0x3567);
        machine_int(0x21, r);
        std::string name;
        for (uint16_t i = 0; i < 8; ++i)
            name.push_back(static_cast<char>(machine_byte(r.es, 0x0A + i)));
        EXPECT_EQ(name, "EMMXXXX0");
        uint8_t table[16] = {};
        Regs h = machine_regs(0x4D00);
        machine_int_buffer(0x67, h, table, sizeof table);
        EXPECT_EQ(h.ah, 0x00);
        EXPECT_EQ(h.bx, 2);
        // Each entry is a handle word and a page count word, so the second starts at byte 4; these
        // are the low bytes of its two words.
        EXPECT_EQ(table[4 + 0], 0x01);  // second entry: handle 1, 4 pages
        EXPECT_EQ(table[4 + 2], 0x04);
        char handle_name[8] = {};
        Regs n = machine_regs(0x5300);
        n.dx = 1;
        machine_int_buffer(0x67, n, handle_name, sizeof handle_name);
        // The name field is eight bytes with no promised closing zero, so the length is stated.
        EXPECT_EQ(std::string(handle_name, 4), "GAME");
    });
}

TEST(ReportCompare, ShowsTheFirstDifferingLine)
{
    const std::string expected = "one\r\ntwo\r\nthree\r\n\f\r\n";
    EXPECT_TRUE(same_report(expected, expected));

    ::testing::AssertionResult differs = same_report(expected, "one\r\ntwo\r\nthreE\r\n\f\r\n");
    ASSERT_FALSE(differs);
    std::string message = differs.message();
    // The texts first differ at the fifth character of "three", and columns count from 1.
    EXPECT_NE(message.find("line 3, column 5"), std::string::npos) << message;
    EXPECT_NE(message.find("\"three<CR><LF>\""), std::string::npos) << message;
    EXPECT_NE(message.find("\"threE<CR><LF>\""), std::string::npos) << message;

    message = same_report(expected, "one\r\ntwo\r\n").message();
    EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    EXPECT_NE(message.find("ends before"), std::string::npos) << message;

    message = same_report("a\r\n\a", "a\r\n\f").message();
    EXPECT_NE(message.find("<BEL>"), std::string::npos) << message;
    EXPECT_NE(message.find("<FF>"), std::string::npos) << message;
}

// The report itself on the default machine: it runs to the end, and what it
// did to the console's device mode is undone.
TEST(ImageBuilder, ReportRunsOnTheDefaultMachine)
{
    struct Case {
        const char* name;
        uint16_t device_info;
    };
    // Bit 7 of the device word marks a character device: it is clear in 0002h and set in 00D3h.
    const Case cases[] = {
        {"to a file", 0x0002},
        {"to the console", 0x00D3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.switches = {"/N"};  // no pages, so no prompt but the closing one
        RunResult result = run_image(
            ImageBuilder().with_device_info(c.device_info).with_keys({0x0D, 0x0D}).build(), options);
        EXPECT_EQ(result.exit_code, 0) << result.stop_message;
        EXPECT_EQ(result.device_info, c.device_info);
        EXPECT_NE(result.output.find("ZepLod"), std::string::npos);
    }
}

// A built image saved as JSON and memory file, raw or gzip-compressed, and
// loaded again runs exactly as the image in memory.
TEST(ImageBuilder, SavedImageRunsTheSame)
{
    EmsSetup ems;
    ems.handles = {{0x0000, 0x0018, ""}, {0x0001, 0x0004, "GAME"}};
    MachineImage built = ImageBuilder()
                             .with_xms()
                             .with_ems(ems)
                             .with_device_info(0x0002)
                             .with_fail_after(3000)
                             .with_cmos(0x18, 0x0C)
                             .build();
    RunResult direct = run_image(built);
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "gzip" : "raw");
        // Each pass has its own file names, so the second cannot load what the first left behind.
        std::string json = ::testing::TempDir() + (compress ? "saved_gz.json" : "saved.json");
        save_image(built, json, compress ? "saved_gz.mem" : "saved.mem", compress);
        RunResult loaded = run_image_file(json);
        EXPECT_EQ(loaded.exit_code, direct.exit_code);
        EXPECT_SAME_REPORT(direct.output, loaded.output);
        // Equal output would not show an added or lost call, so the number of traced events is
        // compared too.
        EXPECT_EQ(loaded.trace.size(), direct.trace.size());
    }
}

}  // namespace
