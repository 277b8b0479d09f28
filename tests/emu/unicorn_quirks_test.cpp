// What Unicorn 2.0.1 does in 16-bit real mode that the runner of ZEPLOD.EXE
// (src/host/emu) is built around. Should a newer Unicorn change one of
// them, this test says which, and the runner's workaround is to be looked at.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unicorn/unicorn.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint16_t code_segment = 0x1000;
constexpr uint32_t code_at = 0x10100;  // 1000:0100

// A real-mode CPU with 64 KB at 1000:0000 holding `code` at offset 0100h,
// DS = SS = CS, SP FFFEh.
struct Cpu {
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x110000, 0);
    uc_engine* uc = nullptr;

    explicit Cpu(const std::vector<uint8_t>& code)
    {
        EXPECT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
        EXPECT_EQ(uc_mem_map_ptr(uc, 0, memory.size(), UC_PROT_ALL, memory.data()), UC_ERR_OK);
        std::copy(code.begin(), code.end(), memory.begin() + code_at);
        for (int reg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_SS})
            set(reg, code_segment);
        set(UC_X86_REG_SP, 0xFFFE);
    }
    ~Cpu() { uc_close(uc); }
    void set(int reg, uint16_t v) { uc_reg_write(uc, reg, &v); }
    uint16_t get(int reg)
    {
        uint16_t v = 0;
        uc_reg_read(uc, reg, &v);
        return v;
    }
    uc_err run_to(uint16_t ip) { return uc_emu_start(uc, code_at, code_segment * 16u + ip, 0, 1000); }
};

TEST(UnicornQuirks, IpWrittenFromACodeHookDoesNotMoveExecution)
{
    // 0100: INC AX x4. The hook at 0100h asks for 0103h: all four still run.
    Cpu cpu({0x40, 0x40, 0x40, 0x40, 0xF4});
    uc_hook h;
    auto jump = [](uc_engine* uc, uint64_t address, uint32_t, void*) {
        uint16_t ip = 0x0103;
        if (address == code_at)
            uc_reg_write(uc, UC_X86_REG_IP, &ip);
    };
    uc_hook_add(cpu.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(+jump), nullptr, code_at, code_at + 16);
    EXPECT_EQ(cpu.run_to(0x0104), UC_ERR_OK);
    EXPECT_EQ(cpu.get(UC_X86_REG_AX), 4) << "an IP set in a code hook now takes effect";
}

TEST(UnicornQuirks, ACodeHookSeesEipAsTheLinearAddress)
{
    Cpu cpu({0x90, 0xF4});
    static uint32_t eip_seen;
    uc_hook h;
    auto look = [](uc_engine* uc, uint64_t, uint32_t, void*) { uc_reg_read(uc, UC_X86_REG_EIP, &eip_seen); };
    uc_hook_add(cpu.uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(+look), nullptr, code_at, code_at);
    eip_seen = 0;
    EXPECT_EQ(cpu.run_to(0x0101), UC_ERR_OK);
    EXPECT_EQ(eip_seen, code_at) << "EIP in a code hook is no longer CS * 16 + IP";
}

TEST(UnicornQuirks, AnyMemoryReadHookBreaksRetf)
{
    // PUSH 1000h, PUSH 0200h, RETF; at 0200h: MOV AX,7.
    const std::vector<uint8_t> code{0x68, 0x00, 0x10, 0x68, 0x00, 0x02, 0xCB};
    struct Case {
        const char* name;
        bool read_hook;
        uint16_t ax;
    };
    const Case cases[] = {
        {"without a read hook RETF returns", false, 7},
        {"a read hook over untouched memory breaks it", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cpu cpu(code);
        const uint8_t target[] = {0xB8, 0x07, 0x00, 0xF4};
        std::memcpy(&cpu.memory[0x10200], target, sizeof target);
        uc_hook h;
        auto read = [](uc_engine*, uc_mem_type, uint64_t, int, int64_t, void*) { return true; };
        if (c.read_hook)
            uc_hook_add(cpu.uc, &h, UC_HOOK_MEM_READ, reinterpret_cast<void*>(+read), nullptr, 0x100000, 0x100010);
        cpu.run_to(0x0203);
        EXPECT_EQ(cpu.get(UC_X86_REG_AX), c.ax);
    }
}

TEST(UnicornQuirks, AFarJumpOrCallThroughARegisterAbortsTheProcess)
{
    // FF EB is JMP FAR with a register operand, FF DB CALL FAR: both invalid
    // encodings, which a CPU answers with an invalid-opcode fault.
    for (uint8_t modrm : {0xEB, 0xDB}) {
        SCOPED_TRACE(modrm);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(STDERR_FILENO);  // Unicorn's "tcg fatal error"
            Cpu cpu({0xFF, modrm, 0xF4});
            cpu.run_to(0x0102);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the instruction no longer aborts";
    }
}

TEST(UnicornQuirks, AWordReadAtOffsetFfffhRunsIntoTheNextSegment)
{
    // MOV AX,[FFFFh]: the high byte comes from 2000:0000, not from 1000:0000.
    Cpu cpu({0xA1, 0xFF, 0xFF, 0xF4});
    cpu.memory[0x1FFFF] = 0x11;
    cpu.memory[0x20000] = 0x22;
    cpu.memory[0x10000] = 0x33;
    EXPECT_EQ(cpu.run_to(0x0103), UC_ERR_OK);
    EXPECT_EQ(cpu.get(UC_X86_REG_AX), 0x2211);
}

}  // namespace
