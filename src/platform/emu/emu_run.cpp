// ZEPLOD.EXE on an emulated 386 in real mode (Unicorn): the image's memory is
// the CPU's memory; INT 15h, 21h, 2Fh and 67h, the far call to the XMS entry
// and the IN/OUT instructions are caught by hooks and answered by the
// simulated machine's code (sim_machine.h), as the Linux build's calls are.
//
// What Unicorn 2.0.1 does that shapes this file (tests/emu pins each):
// - a register written from a code hook does not change where execution
//   goes: the run is stopped and started again at the new CS:IP;
// - a code hook sees EIP as the linear address, not as the offset in CS;
// - any memory-read hook breaks RETF, so reads are never hooked and what the
//   program wrote outside its own memory is found by comparing memory after
//   the run;
// - a far jump or call through a register aborts the process (run_exe_in_child);
// - segment limits are not checked: a word read at offset FFFFh takes its
//   high byte from the next segment instead of faulting.
#include "platform/emu/emu_run.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "platform/sim/sim_machine.h"

namespace {

// Unicorn maps whole 4 KB pages: the address space rounded up.
constexpr uint32_t mapped_bytes = 0x110000;
constexpr uint64_t never_reached = 0x1FFFFF;  // the end address of every start: unmapped
constexpr uint16_t start_flags = 0x0202;      // interrupts enabled, bit 1

// The bytes the EMS calls that fill a buffer may write there: 255 handles
// of 4 bytes (AH=4Dh), a name of 8 (AX=5300h), the hardware configuration
// of 10 (AX=5900h). The program's buffers are those sizes; a longer answer
// is cut as the simulated machine cuts it to the caller's size.
uint16_t ems_buffer_bytes(const Regs& r)
{
    if (r.ah == 0x4D)
        return 255 * 4;
    if (r.ax == 0x5300)
        return 8;
    if (r.ax == 0x5900)
        return 10;
    return 0;
}

std::string hex4(uint32_t v)
{
    char t[16];
    std::snprintf(t, sizeof t, "%04X", v);
    return t;
}

struct Engine {
    uc_engine* uc = nullptr;
    ~Engine()
    {
        if (uc)
            uc_close(uc);
    }
};

struct Emu {
    SimMachine& m;
    uc_engine* uc;
    LoadedExe loaded;
    uint64_t limit;
    uint64_t executed = 0;
    bool ended = false;                   // SimExit or SimStop ended the run
    std::exception_ptr error;             // thrown in a hook, thrown again by the runner
    bool far_call = false;                // stopped at the XMS far call
    uint16_t far_call_next_ip = 0;
    FarAddress far_call_target{};

    uint16_t reg16(int id) const
    {
        uint16_t v = 0;
        uc_reg_read(uc, id, &v);
        return v;
    }
    void set16(int id, uint16_t v) { uc_reg_write(uc, id, &v); }

    Regs regs() const
    {
        Regs r{};
        r.ax = reg16(UC_X86_REG_AX);
        r.bx = reg16(UC_X86_REG_BX);
        r.cx = reg16(UC_X86_REG_CX);
        r.dx = reg16(UC_X86_REG_DX);
        r.si = reg16(UC_X86_REG_SI);
        r.di = reg16(UC_X86_REG_DI);
        r.bp = reg16(UC_X86_REG_BP);
        r.ds = reg16(UC_X86_REG_DS);
        r.es = reg16(UC_X86_REG_ES);
        uint32_t flags = 0;
        uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
        r.flags = static_cast<uint16_t>(flags);
        return r;
    }

    // The answer back into the CPU: the registers, and of the flags carry
    // and zero, the two an answer sets; the others stay as they were.
    void set_regs(const Regs& r)
    {
        set16(UC_X86_REG_AX, r.ax);
        set16(UC_X86_REG_BX, r.bx);
        set16(UC_X86_REG_CX, r.cx);
        set16(UC_X86_REG_DX, r.dx);
        set16(UC_X86_REG_SI, r.si);
        set16(UC_X86_REG_DI, r.di);
        set16(UC_X86_REG_BP, r.bp);
        set16(UC_X86_REG_DS, r.ds);
        set16(UC_X86_REG_ES, r.es);
        uint32_t flags = 0;
        uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
        flags = (flags & ~uint32_t(carry_flag | zero_flag)) | (r.flags & (carry_flag | zero_flag));
        uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
    }

    // Runs what a hook does; the end of the run and any exception stop the CPU.
    template <typename F>
    void guarded(F&& f)
    {
        try {
            f();
        } catch (const SimExit& e) {
            m.result.exit_code = e.code;
            ended = true;
            uc_emu_stop(uc);
        } catch (const SimStop& s) {
            m.result.exit_code = s.code;
            m.result.stop_message = s.message;
            ended = true;
            uc_emu_stop(uc);
        } catch (...) {
            error = std::current_exception();
            uc_emu_stop(uc);
        }
    }

    void interrupt(uint32_t vector)
    {
        Regs r = regs();
        if (vector != 0x15 && vector != 0x21 && vector != 0x2F && vector != 0x67)
            throw ProgramFault("interrupt " + hex4(vector).substr(2) + "h, which the program never calls (CS:IP " +
                               hex4(reg16(UC_X86_REG_CS)) + ":" + hex4(reg16(UC_X86_REG_IP)) + " after it)");
        if (vector == 0x21 && r.ah == 0x40 && (r.bx == 1 || r.bx == 2)) {
            // The writes and the exit are not calls for the machine: its
            // standard output and error, as machine_write_stdout and
            // machine_write_error give them to the Linux build.
            std::string bytes;
            for (uint16_t i = 0; i < r.cx; ++i)
                bytes.push_back(static_cast<char>(m.memory[r.ds * 16u + static_cast<uint16_t>(r.dx + i)]));
            if (r.bx == 1) {
                r.ax = static_cast<uint16_t>(sim_write_stdout(m, bytes.data(), r.cx));
            } else {
                m.result.error_output += bytes;
                r.ax = r.cx;
            }
            r.flags &= static_cast<uint16_t>(~carry_flag);
            set_regs(r);
            return;
        }
        if (vector == 0x21 && r.ah == 0x4C)
            sim_exit(m, r.al);
        uint16_t size = vector == 0x67 ? ems_buffer_bytes(r) : 0;
        void* buffer = nullptr;
        if (size) {
            // The call is recorded as the Linux build makes it, with DI 0:
            // where the buffer lies is the program's own business.
            buffer = &m.memory[r.es * 16u + r.di];
            size = static_cast<uint16_t>(std::min<uint32_t>(size, 0x10000u - r.di));
            r.di = 0;
        }
        sim_call(m, CallKind::interrupt, static_cast<uint8_t>(vector), FarAddress{}, r, buffer, size);
        set_regs(r);
    }

    // Every instruction of the program: counted, and the far call through
    // memory (FF /3) that only the XMS call makes is stopped before it runs.
    void instruction(uint64_t address, uint32_t size)
    {
        if (++executed > limit)
            throw ProgramFault("the program ran more than " + std::to_string(limit) + " instructions: it does not end");
        const uint8_t* p = &m.memory[address];
        uint32_t n = 0;
        uint16_t segment = reg16(UC_X86_REG_DS);
        for (; n < size; ++n) {
            uint8_t b = p[n];
            if (b == 0x26) segment = reg16(UC_X86_REG_ES);
            else if (b == 0x2E) segment = reg16(UC_X86_REG_CS);
            else if (b == 0x36) segment = reg16(UC_X86_REG_SS);
            else if (b == 0x3E) segment = reg16(UC_X86_REG_DS);
            else if (b == 0x64) segment = reg16(UC_X86_REG_FS);
            else if (b == 0x65) segment = reg16(UC_X86_REG_GS);
            else if (b != 0x66 && b != 0x67) break;
        }
        if (n + 1 >= size || p[n] != 0xFF || ((p[n + 1] >> 3) & 7) != 3)
            return;
        if (p[n + 1] != 0x1E || n + 4 != size)
            throw ProgramFault("a far call with an operand other than [offset] at linear " + hex4(address));
        const uint16_t at = static_cast<uint16_t>(p[n + 2] | p[n + 3] << 8);
        auto word = [&](uint16_t o) {
            return static_cast<uint16_t>(m.memory[segment * 16u + o] | m.memory[segment * 16u + uint16_t(o + 1)] << 8);
        };
        far_call = true;
        far_call_target = FarAddress{word(at), word(static_cast<uint16_t>(at + 2))};
        far_call_next_ip = static_cast<uint16_t>(address + size - reg16(UC_X86_REG_CS) * 16u);
        uc_emu_stop(uc);
    }

    void xms_call()
    {
        Regs r = regs();
        sim_call(m, CallKind::xms, r.ah, far_call_target, r, nullptr, 0);
        set_regs(r);
    }
};

void on_interrupt(uc_engine*, uint32_t vector, void* user)
{
    Emu& e = *static_cast<Emu*>(user);
    e.guarded([&] { e.interrupt(vector); });
}

void on_code(uc_engine*, uint64_t address, uint32_t size, void* user)
{
    Emu& e = *static_cast<Emu*>(user);
    e.guarded([&] { e.instruction(address, size); });
}

uint32_t on_in(uc_engine*, uint32_t port, int, void* user)
{
    Emu& e = *static_cast<Emu*>(user);
    uint8_t value = 0xFF;
    e.guarded([&] { value = sim_port_in(e.m, static_cast<uint16_t>(port)); });
    return value;
}

void on_out(uc_engine*, uint32_t port, int, uint32_t value, void* user)
{
    Emu& e = *static_cast<Emu*>(user);
    e.guarded([&] { sim_port_out(e.m, static_cast<uint16_t>(port), static_cast<uint8_t>(value)); });
}

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK)
        throw std::runtime_error(std::string("Unicorn: ") + what + ": " + uc_strerror(err));
}

// The bytes the run changed outside the program's own memory, as writes.
void changed_memory(const std::vector<uint8_t>& before, const SimMachine& m, const LoadedExe& loaded,
                    RunResult& result)
{
    const uint32_t psp_at = m.image.psp * 16u;
    for (uint32_t a = 0; a < memory_space_bytes; ++a) {
        if (a == loaded.first_byte)
            a = loaded.end_byte;
        if (a >= memory_space_bytes)
            break;
        if (before[a] == m.memory[a])
            continue;
        MemoryWrite w;
        if (a >= psp_at && a < psp_at + 0x100) {
            w.segment = m.image.psp;
            w.offset = static_cast<uint16_t>(a - psp_at);
        } else {
            w.segment = static_cast<uint16_t>(std::min<uint32_t>(a >> 4, 0xFFFF));
            w.offset = static_cast<uint16_t>(a - w.segment * 16u);
        }
        w.old_value = before[a];
        w.new_value = m.memory[a];
        result.memory_writes.push_back(w);
    }
}

}  // namespace

RunResult run_exe(const MachineImage& image, const DosExe& exe, const RunOptions& options, const EmuLimits& limits)
{
    SimMachine m(image, options);
    sim_lay_tail(m);
    m.memory.resize(mapped_bytes, image.fill);
    const std::vector<uint8_t> before = m.memory;
    const LoadedExe loaded = load_exe(exe, image.psp, m.memory);

    Engine engine;
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &engine.uc), "open");
    Emu e{m, engine.uc, loaded, limits.instructions};
    uc_engine* uc = engine.uc;
    check(uc_mem_map_ptr(uc, 0, mapped_bytes, UC_PROT_ALL, m.memory.data()), "map memory");
    uc_hook hook;
    check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &e, 1, 0), "interrupt hook");
    check(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), &e, loaded.first_byte,
                      loaded.end_byte - 1),
          "code hook");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_in), &e, 1, 0, UC_X86_INS_IN), "in hook");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_out), &e, 1, 0, UC_X86_INS_OUT),
          "out hook");

    // As DOS starts an EXE: DS = ES = the PSP, CS:IP and SS:SP from the header.
    e.set16(UC_X86_REG_DS, image.psp);
    e.set16(UC_X86_REG_ES, image.psp);
    e.set16(UC_X86_REG_SS, loaded.ss);
    e.set16(UC_X86_REG_SP, loaded.sp);
    e.set16(UC_X86_REG_CS, loaded.cs);
    uint32_t flags = start_flags;
    uc_reg_write(uc, UC_X86_REG_EFLAGS, &flags);
    uint16_t ip = loaded.ip;
    for (;;) {
        const uint16_t cs = e.reg16(UC_X86_REG_CS);
        uc_err err = uc_emu_start(uc, cs * 16u + ip, never_reached, 0, 0);
        if (e.error)
            std::rethrow_exception(e.error);
        if (e.ended)
            break;
        if (e.far_call) {
            e.far_call = false;
            e.guarded([&] { e.xms_call(); });
            if (e.error)
                std::rethrow_exception(e.error);
            ip = e.far_call_next_ip;
            continue;
        }
        throw ProgramFault(std::string("the CPU stopped (") + uc_strerror(err) + ") at " +
                           hex4(e.reg16(UC_X86_REG_CS)) + ":" + hex4(e.reg16(UC_X86_REG_IP)));
    }
    RunResult result = sim_result(m);
    changed_memory(before, m, loaded, result);
    return result;
}
