// The owners' table that /P adds after the summary: each owner's conventional,
// upper and total bytes on small machines, the order of its lines, and totals
// that add up to the whole of conventional memory and to the summary's UMB
// figures.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "host/sim/sim_run.h"
#include "support/image_builder.h"
#include "support/machines.h"

namespace {

// One line of the table as printed: owner column, the three figures, name.
struct Line {
    std::string owner;
    long cnv = 0, umb = 0, total = 0;
    std::string name;
};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        while (!l.empty() && (l.back() == '\r' || l.back() == '\f'))
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// The table's lines from the column names on, up to and with the Total line.
std::vector<Line> table_of(const std::string& report)
{
    std::vector<Line> table;
    size_t at = report.find("Program Memory Summary\r\n");
    if (at == std::string::npos)
        return table;
    bool in_table = false;
    for (const std::string& l : lines_of(report.substr(at))) {
        if (l.find("------------") != std::string::npos) {
            in_table = true;
            continue;
        }
        if (!in_table || l.empty())
            continue;
        if (l.find("Press any key") != std::string::npos)
            break;
        // The owner column is blank but on a program's line.
        Line line;
        line.owner = l.substr(0, 7);
        line.owner.erase(0, line.owner.find_first_not_of(' '));
        std::istringstream in(l.size() > 7 ? l.substr(7) : "");
        in >> line.cnv >> line.umb >> line.total;
        std::getline(in, line.name);
        line.name.erase(0, line.name.find_first_not_of(' '));
        table.push_back(line);
    }
    return table;
}

// The four figures of the summary's UMB line, or none.
std::vector<long> umb_figures(const std::string& report)
{
    for (const std::string& l : lines_of(report)) {
        long total, used, avail, largest;
        if (std::sscanf(l.c_str(),
                        "   UMB Memory  (Total-Used-Avail-Largest) %ld - %ld - %ld - %ld",
                        &total,
                        &used,
                        &avail,
                        &largest) == 4)
            return {total, used, avail, largest};
    }
    return {};
}

const std::vector<std::string> vars{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"};

// The blocks every machine here starts with: DOS's data, the shell and its
// environment. DOS holds the areas below the first block and its own block.
std::vector<Block> low_chain()
{
    return {dos_block(0x00B0, "SD"),
            program_block("COMMAND", 0x00B8, "COMMAND"),
            env_block("COMMAND", vars, "", 0x0010)};
}

std::vector<Block> with_own(std::vector<Block> chain)
{
    chain.push_back(env_block("ZEPLOD", vars, "C:\\ZEPLOD.EXE", 0x0008));
    chain.push_back(own_block("ZEPLOD"));
    return chain;
}

// Upper memory as the XMS driver and DOS link it: DOS's block over video
// memory and ROMs from 9FFFh to C800h, then `upper`, which must reach E000h.
ImageBuilder with_upper(std::vector<Block> low, const std::vector<Block>& upper)
{
    std::vector<Block> chain = with_own(std::move(low));
    chain.push_back(dos_block(0x2800, "SC"));
    chain.insert(chain.end(), upper.begin(), upper.end());
    ImageBuilder b = upper_memory_machine(false);
    b.with_chain(chain).with_device_info(0x0002);
    return b;
}

ImageBuilder low_only(std::vector<Block> low)
{
    ImageBuilder b;
    b.with_chain(with_own(std::move(low))).with_device_info(0x0002);
    return b;
}

// An owner's expected figures, in paragraphs (each block with its header).
struct Owner {
    const char* name;
    long cnv, umb;
};

TEST(ProgramsTable, EachOwnerHasItsBlocksAndTheTotalsAddUp)
{
    struct Case {
        const char* name;
        ImageBuilder machine;
        // The programs after ZEPLOD.EXE, which holds the rest of conventional
        // memory and comes first, in the table's order.
        std::vector<Owner> programs;
        Owner free;  // the free memory line (its name is not compared)
    };
    std::vector<Block> keyb = low_chain();
    keyb.push_back(env_block("KEYB", {"A=B"}, "C:\\DOS\\KEYB.COM", 0x0008));
    keyb.push_back(program_block("KEYB", 0x0040));
    keyb.push_back(data_block("KEYB", 0x0020));

    std::vector<Block> mouse_low = low_chain();
    mouse_low.push_back(env_block("MOUSE", {"A=B"}, "C:\\MOUSE.COM", 0x0004));

    std::vector<Block> residents = low_chain();
    for (const char* name : {"SMALL", "LARGE", "MIDDLE", "SAME"}) {
        const uint16_t size = name[0] == 'L' ? 0x0300 : name[0] == 'M' ? 0x0200 : 0x0100;
        residents.push_back(program_block(name, size));
    }

    std::vector<Block> free_low = low_chain();
    free_low.push_back(free_block(0x0200));
    free_low.push_back(program_block("SHARE", 0x0180));

    const Case cases[] = {
        {"no upper memory: a program with its environment and a data block",
         low_only(keyb),
         {{"COMMAND", 0xB9 + 0x11, 0}, {"KEYB.COM", 0x09 + 0x41 + 0x21, 0}},
         {"", 0, 0}},
        {"a program loaded high, its environment low",
         with_upper(mouse_low, {program_block("MOUSE", 0x0400), free_block(0x13FE)}),
         {{"MOUSE.COM", 0x05, 0x401}, {"COMMAND", 0xB9 + 0x11, 0}},
         {"", 0, 0x13FF}},
        // Equal totals keep the order the map met them in.
        {"several resident programs",
         low_only(residents),
         {{"LARGE", 0x301, 0},
          {"MIDDLE", 0x201, 0},
          {"SMALL", 0x101, 0},
          {"SAME", 0x101, 0},
          {"COMMAND", 0xB9 + 0x11, 0}},
         {"", 0, 0}},
        {"free blocks in both areas, programs in both",
         with_upper(free_low, {free_block(0x0100), program_block("DOSKEY", 0x00FF), free_block(0x15FE)}),
         {{"SHARE", 0x181, 0}, {"DOSKEY", 0, 0x100}, {"COMMAND", 0xB9 + 0x11, 0}},
         {"", 0x201, 0x101 + 0x15FF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.switches = {"/P"};
        RunResult r = run_image(c.machine.build(), options);
        ASSERT_EQ(r.exit_code, 0) << r.stop_message;
        const std::vector<Line> table = table_of(r.output);
        ASSERT_EQ(table.size(), c.programs.size() + 4) << r.output;

        EXPECT_EQ(table[0].name, "ZEPLOD.EXE");
        for (size_t i = 0; i < c.programs.size(); ++i) {
            const Line& l = table[i + 1];
            EXPECT_EQ(l.name, c.programs[i].name) << "line " << i + 1;
            EXPECT_EQ(l.cnv, c.programs[i].cnv * 16) << l.name;
            EXPECT_EQ(l.umb, c.programs[i].umb * 16) << l.name;
            EXPECT_EQ(l.total, l.cnv + l.umb) << l.name;
        }
        const Line& dos = table[table.size() - 3];
        const Line& free = table[table.size() - 2];
        const Line& total = table.back();
        EXPECT_EQ(dos.name, "[DOS and system]");
        EXPECT_EQ(dos.cnv, (SystemFacts.first_mcb + 0xB1) * 16);
        EXPECT_EQ(free.name, "[Free]");
        EXPECT_EQ(free.cnv, c.free.cnv * 16);
        EXPECT_EQ(free.umb, c.free.umb * 16);

        // Every paragraph of conventional memory once; the upper column is
        // the summary's UMB figures.
        long cnv = 0, umb = 0;
        for (size_t i = 0; i + 1 < table.size(); ++i) {
            cnv += table[i].cnv;
            umb += table[i].umb;
        }
        EXPECT_EQ(total.owner, "Total");
        EXPECT_EQ(total.cnv, cnv);
        EXPECT_EQ(total.umb, umb);
        EXPECT_EQ(total.total, cnv + umb);
        EXPECT_EQ(total.cnv, SystemFacts.top_of_cnv * 16L);
        const std::vector<long> summary = umb_figures(r.output);
        if (SystemFacts.umb_present) {
            ASSERT_EQ(summary.size(), 4u);
            EXPECT_EQ(total.umb, summary[0]);
            EXPECT_EQ(total.umb - free.umb, summary[1]);
            EXPECT_EQ(free.umb, summary[2]);
        } else {
            EXPECT_TRUE(summary.empty());
            EXPECT_EQ(total.umb, 0);
        }
    }
}

// More programs than the table has lines for: the last line takes the rest,
// and nothing is lost from the totals.
TEST(ProgramsTable, ProgramsPastTheLastSlotShareOneLine)
{
    std::vector<Block> chain = low_chain();
    for (int i = 0; i < 30; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "TSR%02d", i);
        chain.push_back(program_block(name, static_cast<uint16_t>(0x0010 + i)));
    }
    RunOptions options;
    options.switches = {"/P"};
    RunResult r = run_image(low_only(chain).build(), options);
    ASSERT_EQ(r.exit_code, 0) << r.stop_message;
    const std::vector<Line> table = table_of(r.output);
    ASSERT_EQ(table.size(), static_cast<size_t>(owner_slots + 1));
    // COMMAND and TSR00 to TSR13 have lines; TSR14 to TSR29 and ZEPLOD share one.
    long others = 0;
    for (int i = 14; i < 30; ++i)
        others += (0x11 + i) * 16L;
    bool seen = false;
    long cnv = 0;
    for (size_t i = 0; i + 1 < table.size(); ++i) {
        cnv += table[i].cnv;
        if (table[i].name == "[Others]") {
            seen = true;
            EXPECT_EQ(table[i].owner, "");
            EXPECT_GT(table[i].cnv, others);  // ZEPLOD's blocks as well
        }
        EXPECT_NE(table[i].name, "TSR14");
    }
    EXPECT_TRUE(seen);
    EXPECT_EQ(table.back().cnv, cnv);
    EXPECT_EQ(cnv, SystemFacts.top_of_cnv * 16L);
}

}  // namespace
