// The runner of ZEPLOD.EXE on the emulated CPU, on tiny programs of a few
// instructions: how DOS loads an EXE, and each way a run can go wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>
#include "emu/emu_compare.h"
#include "host/emu/emu_run.h"
#include "support/image_builder.h"

namespace {

// An MZ file with `code` as its load module, entered at its first byte with
// CS = SS = the load segment, SP at the end of `min_paragraphs` more.
DosExe tiny_exe(const std::vector<uint8_t>& code, uint16_t min_paragraphs = 0x10)
{
    std::vector<uint8_t> file(0x20 + code.size(), 0);
    std::copy(code.begin(), code.end(), file.begin() + 0x20);
    auto put = [&](size_t at, uint16_t v) {
        file[at] = static_cast<uint8_t>(v);
        file[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    file[0] = 'M';
    file[1] = 'Z';
    put(0x02, static_cast<uint16_t>(file.size() % 512));
    put(0x04, static_cast<uint16_t>((file.size() + 511) / 512));
    put(0x08, 2);  // header paragraphs
    put(0x0A, min_paragraphs);
    put(0x10, static_cast<uint16_t>(min_paragraphs * 16));  // SP
    put(0x18, 0x1C);
    return parse_exe(file);
}

// MOV AX,4C00h + code, INT 21h: `code` then exit 0.
std::vector<uint8_t> then_exit(std::vector<uint8_t> code, uint8_t exit_code = 0)
{
    for (uint8_t b : {uint8_t(0xB8), exit_code, uint8_t(0x4C), uint8_t(0xCD), uint8_t(0x21)})
        code.push_back(b);
    return code;
}

TEST(EmuRunner, StartsAnExeAsDosDoes)
{
    // DS = the PSP and CS = the load segment, 10h above it: the exit code is
    // CS - DS. Before it, "PSP" from CS:0020h to standard output.
    std::vector<uint8_t> module = {
        0x8C, 0xD8,              // MOV AX,DS
        0x8C, 0xCA,              // MOV DX,CS
        0x29, 0xC2,              // SUB DX,AX
        0x89, 0xD6,              // MOV SI,DX
        0x0E, 0x1F,              // PUSH CS; POP DS
        0xB4, 0x40,              // MOV AH,40h
        0xBB, 0x01, 0x00,        // MOV BX,1
        0xB9, 0x03, 0x00,        // MOV CX,3
        0xBA, 0x20, 0x00,        // MOV DX,0020h
        0xCD, 0x21,              // INT 21h
        0x89, 0xF0,              // MOV AX,SI
        0xB4, 0x4C, 0xCD, 0x21,  // MOV AH,4Ch; INT 21h
    };
    module.resize(0x20, 0x90);
    for (char c : std::string("PSP"))
        module.push_back(static_cast<uint8_t>(c));
    RunResult r = run_exe(ImageBuilder().build(), tiny_exe(module));
    EXPECT_EQ(r.output, "PSP");
    EXPECT_EQ(r.exit_code, 0x10);
    EXPECT_TRUE(r.memory_writes.empty());
}

TEST(EmuRunner, WhatARunMustNotDo)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> code;
        const char* fault;  // part of the ProgramFault's message
    };
    const Case cases[] = {
        // JMP $: never ends.
        {"a loop without end", {0xEB, 0xFE}, "does not end"},
        // INT 10h: the program calls only 15h, 21h, 2Fh and 67h.
        {"a call through another vector", then_exit({0xCD, 0x10}), "interrupt 10h"},
        // An undefined opcode.
        {"an instruction the CPU refuses", {0x0F, 0x0B}, "the CPU stopped"},
    };
    EmuLimits limits;
    limits.instruction_bytes = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            run_exe_in_child(ImageBuilder().build(), tiny_exe(c.code), {}, limits);
            ADD_FAILURE() << "the run ended as if nothing were wrong";
        } catch (const ProgramFault& f) {
            EXPECT_NE(std::string(f.what()).find(c.fault), std::string::npos) << f.what();
        }
    }
}

TEST(EmuRunner, AnEmulatorThatAbortsTakesOnlyTheChild)
{
    // JMP FAR through a register: Unicorn 2.0.1 aborts the process on it.
    try {
        run_exe_in_child(ImageBuilder().build(), tiny_exe({0xFF, 0xEB}));
        ADD_FAILURE() << "the run ended as if nothing were wrong";
    } catch (const ProgramFault& f) {
        EXPECT_NE(std::string(f.what()).find("emulator"), std::string::npos) << f.what();
    }
}

TEST(EmuRunner, WritesOutsideTheProgramAreKeptAsMemoryWrites)
{
    // MOV BYTE [ES:0002],5Ah with ES = 0: a write into the vector table.
    const std::vector<uint8_t> code = then_exit({0x31, 0xC0, 0x8E, 0xC0, 0x26, 0xC6, 0x06, 0x02, 0x00, 0x5A});
    RunResult r = run_exe(ImageBuilder().build(), tiny_exe(code));
    ASSERT_EQ(r.memory_writes.size(), 1u);
    EXPECT_EQ(r.memory_writes[0].segment * 16u + r.memory_writes[0].offset, 2u);
    EXPECT_EQ(r.memory_writes[0].new_value, 0x5A);
}

TEST(EmuRunner, DosRefusesAProgramItsBlockCannotHold)
{
    ImageBuilder b;
    MachineImage fits = b.build();
    // The own block of the default machine runs up to 9FFFh; the program
    // asks for that much and one paragraph more.
    const uint16_t block = static_cast<uint16_t>(0xA000 - b.psp());
    const std::vector<uint8_t> code = then_exit({});
    const uint16_t module_paragraphs = 1;
    DosExe just_fits = tiny_exe(code, static_cast<uint16_t>(block - 0x10 - module_paragraphs));
    DosExe one_more = tiny_exe(code, static_cast<uint16_t>(block - 0x10 - module_paragraphs + 1));
    EXPECT_EQ(exe_refusal(fits, just_fits), "");
    EXPECT_NE(exe_refusal(fits, one_more), "");
    EXPECT_THROW(run_exe(fits, one_more), ExeError);
}

}  // namespace

namespace {

TEST(EmuJobs, AJobThatKillsItsChildIsNamedAndTheNextGoOn)
{
    const std::vector<std::string> said = jobs_in_children(4, [](size_t i) -> std::string {
        if (i == 1)
            std::abort();
        if (i == 2)
            throw std::runtime_error("refused");
        return "job " + std::to_string(i);
    });
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[0], "job 0");
    EXPECT_NE(said[1].find("died"), std::string::npos) << said[1];
    EXPECT_EQ(said[2], "exception: refused");
    EXPECT_EQ(said[3], "job 3");
}

}  // namespace
