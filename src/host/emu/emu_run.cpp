// ZEPLOD.EXE on an emulated 386 in real mode (Unicorn): the image's memory is
// the CPU's memory; INT 15h, 21h, 2Fh and 67h, the far call to the XMS entry
// and the IN/OUT instructions are caught by hooks and answered by the
// simulated machine's code (sim_machine.h), as the Linux build's calls are.
//
// What Unicorn 2.0.1 does that shapes this file (tests/emu pins each):
// - a register written from a code hook does not change where execution
//   goes: the run is stopped and started again at the new CS:IP (the far
//   call to the XMS driver is caught at its block, before it runs, and the
//   run goes on after it);
// - a code hook sees EIP as the linear address, not as the offset in CS;
// - any memory-read hook breaks RETF, so reads are never hooked and what the
//   program wrote outside its own memory is found by comparing memory after
//   the run;
// - a far jump or call through a register aborts the process (run_exe_in_child);
// - segment limits are not checked: a word read at offset FFFFh takes its
//   high byte from the next segment instead of faulting.
#include "host/emu/emu_run.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

#include "host/sim/sim_machine.h"
#include "host/text/safe_text.h"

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
    bool ended = false;        // SimExit or SimStop ended the run
    std::exception_ptr error;  // thrown in a hook, thrown again by the runner
    uint64_t block_at = 0;     // a block stopped before its far call ...
    uint64_t call_at = 0;      // ... at this linear address

    uint16_t reg16(int id) const
    {
        uint16_t v = 0;
        uc_reg_read(uc, id, &v);
        return v;
    }
    void set16(int id, uint16_t v) { uc_reg_write(uc, id, &v); }
    uint16_t high16(int id) const
    {
        uint32_t v = 0;
        uc_reg_read(uc, id, &v);
        return static_cast<uint16_t>(v >> 16);
    }
    void set32(int id, uint16_t high, uint16_t low)
    {
        uint32_t v = uint32_t{high} << 16 | low;
        uc_reg_write(uc, id, &v);
    }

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
        r.ax_high = high16(UC_X86_REG_EAX);
        r.cx_high = high16(UC_X86_REG_ECX);
        r.dx_high = high16(UC_X86_REG_EDX);
        uint32_t flags = 0;
        uc_reg_read(uc, UC_X86_REG_EFLAGS, &flags);
        r.flags = static_cast<uint16_t>(flags);
        return r;
    }

    // The answer back into the CPU: the registers, and of the flags carry
    // and zero, the two an answer sets; the others stay as they were.
    void set_regs(const Regs& r)
    {
        set32(UC_X86_REG_EAX, r.ax_high, r.ax);
        set16(UC_X86_REG_BX, r.bx);
        set32(UC_X86_REG_ECX, r.cx_high, r.cx);
        set32(UC_X86_REG_EDX, r.dx_high, r.dx);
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
            throw ProgramFault("interrupt " + hex4(vector).substr(2) +
                               "h, which the program never calls (CS:IP " + hex4(reg16(UC_X86_REG_CS)) + ":" +
                               hex4(reg16(UC_X86_REG_IP)) + " after it)");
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

    // Every block of the program's code as the CPU is about to run it:
    // counted, and one that ends with the far call through memory that the
    // XMS call makes (CALL FAR [offset], with or without a segment
    // override) is stopped before it runs, to be run again up to the call.
    void block(uint64_t address, uint32_t size)
    {
        executed += size;
        if (executed > limit)
            throw ProgramFault("the program ran more than " + std::to_string(limit) +
                               " bytes of instructions: it does not end");
        const uint8_t* end = m.memory.data() + address + size;
        uint32_t call_bytes = 0;
        if (size >= 5 && segment_prefix(end[-5]) && end[-4] == 0xFF && end[-3] == 0x1E)
            call_bytes = 5;
        else if (size >= 4 && end[-4] == 0xFF && end[-3] == 0x1E)
            call_bytes = 4;
        if (!call_bytes)
            return;
        block_at = address;
        call_at = address + size - call_bytes;
        uc_emu_stop(uc);
    }

    static bool segment_prefix(uint8_t b)
    {
        return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65;
    }

    // At the far call at `at`: where it goes, and the offset after it.
    FarAddress call_target(uint64_t at, uint16_t& next_ip)
    {
        const uint8_t* p = m.memory.data() + at;
        int segment = UC_X86_REG_DS;
        uint32_t n = 0;
        if (segment_prefix(p[0])) {
            static const int segments[] = {UC_X86_REG_ES, UC_X86_REG_CS, UC_X86_REG_SS, UC_X86_REG_DS};
            segment = p[0] == 0x64 ? UC_X86_REG_FS : p[0] == 0x65 ? UC_X86_REG_GS : segments[(p[0] >> 3) & 3];
            n = 1;
        }
        const uint16_t offset = static_cast<uint16_t>(p[n + 2] | p[n + 3] << 8);
        const uint32_t base = reg16(segment) * 16u;
        auto word = [&](uint16_t o) {
            return static_cast<uint16_t>(m.memory[base + o] | m.memory[base + uint16_t(o + 1)] << 8);
        };
        next_ip = static_cast<uint16_t>(at + n + 4 - reg16(UC_X86_REG_CS) * 16u);
        return FarAddress{word(offset), word(static_cast<uint16_t>(offset + 2))};
    }

    // The XMS call at `at`, answered; returns the offset to go on from.
    uint16_t xms_call(uint64_t at)
    {
        uint16_t next_ip = 0;
        const FarAddress entry = call_target(at, next_ip);
        Regs r = regs();
        sim_call(m, CallKind::xms, r.ah, entry, r, nullptr, 0);
        set_regs(r);
        return next_ip;
    }
};

void on_interrupt(uc_engine*, uint32_t vector, void* user)
{
    Emu& e = *static_cast<Emu*>(user);
    e.guarded([&] { e.interrupt(vector); });
}

void on_block(uc_engine*, uint64_t address, uint32_t size, void* user)
{
    Emu& e = *static_cast<Emu*>(user);
    e.guarded([&] { e.block(address, size); });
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
void changed_memory(const std::vector<uint8_t>& before,
                    const SimMachine& m,
                    const LoadedExe& loaded,
                    RunResult& result)
{
    const uint32_t psp_at = m.image.psp * 16u;
    const uint8_t* was = before.data();
    const uint8_t* is = m.memory.data();
    auto scan = [&](uint32_t from, uint32_t to) {
        for (uint32_t a = from;; ++a) {
            a = static_cast<uint32_t>(std::mismatch(was + a, was + to, is + a).first - was);
            if (a >= to)
                return;
            MemoryWrite w;
            if (a >= psp_at && a < psp_at + 0x100) {
                w.segment = m.image.psp;
                w.offset = static_cast<uint16_t>(a - psp_at);
            } else {
                w.segment = static_cast<uint16_t>(std::min<uint32_t>(a >> 4, 0xFFFF));
                w.offset = static_cast<uint16_t>(a - w.segment * 16u);
            }
            w.old_value = was[a];
            w.new_value = is[a];
            result.memory_writes.push_back(w);
        }
    };
    scan(0, loaded.first_byte);
    scan(std::min(loaded.end_byte, memory_space_bytes), memory_space_bytes);
}

}  // namespace

RunResult run_exe(const MachineImage& image,
                  const DosExe& exe,
                  const RunOptions& options,
                  const EmuLimits& limits,
                  std::vector<uint8_t>* program_memory)
{
    SimMachine m(image, options);
    sim_lay_tail(m);
    m.memory.resize(mapped_bytes, image.fill);
    const std::vector<uint8_t> before = m.memory;
    const LoadedExe loaded = load_exe(exe, image.psp, m.memory);

    Engine engine;
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &engine.uc), "open");
    Emu e{m, engine.uc, loaded, limits.instruction_bytes};
    uc_engine* uc = engine.uc;
    check(uc_mem_map_ptr(uc, 0, mapped_bytes, UC_PROT_ALL, m.memory.data()), "map memory");
    uc_hook hook;
    check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), &e, 1, 0),
          "interrupt hook");
    check(uc_hook_add(uc,
                      &hook,
                      UC_HOOK_BLOCK,
                      reinterpret_cast<void*>(on_block),
                      &e,
                      loaded.first_byte,
                      loaded.end_byte - 1),
          "block hook");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(on_in), &e, 1, 0, UC_X86_INS_IN),
          "in hook");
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
    uint64_t begin = loaded.cs * 16u + loaded.ip, until = never_reached;
    for (;;) {
        uc_err err = uc_emu_start(uc, begin, until, 0, 0);
        if (e.error)
            std::rethrow_exception(e.error);
        if (e.ended)
            break;
        const uint64_t at = e.reg16(UC_X86_REG_CS) * 16u + e.reg16(UC_X86_REG_IP);
        if (e.block_at && e.block_at != e.call_at) {
            // Stopped before a block that ends with the far call: run it up to the call.
            begin = e.block_at;
            until = e.call_at;
            e.block_at = 0;
            continue;
        }
        if (e.block_at || (err == UC_ERR_OK && until != never_reached && at == until)) {
            // At the call, stopped before a block that is the call alone or
            // when the run up to it ended.
            e.block_at = 0;
            uint16_t next_ip = 0;
            e.guarded([&] { next_ip = e.xms_call(e.call_at); });
            if (e.error)
                std::rethrow_exception(e.error);
            begin = e.reg16(UC_X86_REG_CS) * 16u + next_ip;
            until = never_reached;
            continue;
        }
        throw ProgramFault(std::string("the CPU stopped (") + uc_strerror(err) + ") at " +
                           hex4(e.reg16(UC_X86_REG_CS)) + ":" + hex4(e.reg16(UC_X86_REG_IP)));
    }
    RunResult result = sim_result(m);
    changed_memory(before, m, loaded, result);
    if (program_memory)
        program_memory->assign(m.memory.begin() + loaded.first_byte, m.memory.begin() + loaded.end_byte);
    return result;
}
