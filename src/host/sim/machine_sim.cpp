// The simulated machine behind machine.h: memory, ports and standard output
// from a machine image, calls answered by its `calls` or by the machine
// itself (vectors, device information, keys, writes, exit). Records a trace.
// The answering functions (sim_call and the rest of sim_machine.h) also serve
// the emulated CPU that runs ZEPLOD.EXE itself (host/emu).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sim/sim_machine.h"
#include "layout/psp.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"
#include "platform/note.h"
#include "platform/replay.h"

namespace {

// Flags the simulated calls start with: interrupts enabled and the always-one
// bit 1; carry and zero clear, as the program makes every call.
constexpr uint16_t entry_flags = 0x0202;

SimMachine* current = nullptr;

SimMachine& machine()
{
    if (!current) {
        std::fprintf(stderr, "zeplod: the machine was used outside a run\n");
        std::abort();
    }
    return *current;
}

uint8_t byte_at(const SimMachine& m, uint16_t segment, uint16_t offset)
{
    return m.memory[segment * 16u + offset];
}

uint16_t word_at(const SimMachine& m, uint16_t segment, uint16_t offset)
{
    return static_cast<uint16_t>(byte_at(m, segment, offset) | byte_at(m, segment, uint16_t(offset + 1))
                                                                   << 8);
}

void set_flag(Regs& r, uint16_t flag, bool on)
{
    r.flags = static_cast<uint16_t>(on ? r.flags | flag : r.flags & ~flag);
}

}  // namespace

// Standard output as the image describes it: fail_after cuts the write that
// crosses the limit to what still fits, and every later write takes nothing.
uint32_t sim_write_stdout(SimMachine& m, const char* bytes, uint32_t count)
{
    uint64_t fit = count;
    if (m.output_limited)
        fit =
            m.output_total >= m.output_limit ? 0 : std::min<uint64_t>(count, m.output_limit - m.output_total);
    size_t taken = fit;
    if (m.options.on_stdout && fit)
        taken = std::min<size_t>(m.options.on_stdout(bytes, fit), fit);
    m.result.output.append(bytes, taken);
    m.output_total += taken;
    m.reads_since_write = 0;
    TraceEvent e;
    e.kind = TraceKind::stdout_write;
    e.asked = count;
    e.written = static_cast<uint32_t>(taken);
    m.record(e);
    return static_cast<uint32_t>(taken);
}

namespace {

// A key for AH=06h DL=FFh, without waiting.
bool key_waiting(SimMachine& m, uint8_t& key)
{
    if (m.options.terminal)
        return m.options.terminal->poll_key(key);
    if (m.next_typed_ahead >= m.image.typed_ahead.size())
        return false;
    key = m.image.typed_ahead[m.next_typed_ahead++];
    return true;
}

// A key for AH=07h; false when none is left to give.
bool next_key(SimMachine& m, uint8_t& key)
{
    if (m.options.terminal)
        return m.options.terminal->wait_key(key);
    if (m.next_typed >= m.image.typed.size())
        return false;
    key = m.image.typed[m.next_typed++];
    return true;
}

bool is_buffer_reg(RegName reg)
{
    return reg == RegName::es || reg == RegName::di;
}

// The first matching entry not yet used answers; once all matching entries
// are used, the last of them answers again. No match: nothing changes.
void answer_from_image(
    SimMachine& m, CallKind kind, uint8_t number, Regs& r, TraceEvent& e, void* buffer, uint16_t size)
{
    const std::vector<CallAnswer>& calls = m.image.calls;
    auto found = m.call_index.groups.find({kind, number});
    if (found == m.call_index.groups.end())
        return;
    // Where the program keeps its buffer is its own business: ES and DI are
    // not compared for the calls that fill one.
    size_t first_unused = calls.size();
    int last_used = -1;
    std::vector<uint16_t> values;
    for (CallIndex::Group& g : found->second) {
        values.clear();
        for (RegName reg : g.regs)
            if (!buffer || !is_buffer_reg(reg))
                values.push_back(reg_get(e.in, reg));
        auto& lists = buffer ? g.by_values_without_buffer : g.by_values;
        auto list = lists.find(values);
        if (list == lists.end())
            continue;
        CallIndex::Entries& entries = list->second;
        while (entries.first_unused < entries.at.size() && m.used[entries.at[entries.first_unused]])
            ++entries.first_unused;
        if (entries.first_unused < entries.at.size())
            first_unused = std::min(first_unused, entries.at[entries.first_unused]);
        else
            last_used = std::max(last_used, static_cast<int>(entries.at.back()));
    }
    const int chosen = first_unused < calls.size() ? static_cast<int>(first_unused) : last_used;
    if (chosen < 0)
        return;
    const CallAnswer& a = calls[chosen];
    m.used[chosen] = true;
    for (const RegValue& v : a.out)
        reg_set(r, v.reg, v.value);
    if (a.cf)
        set_flag(r, carry_flag, *a.cf);
    if (a.zf)
        set_flag(r, zero_flag, *a.zf);
    if (a.buffer && buffer) {
        size_t n = std::min<size_t>(a.buffer->size(), size);
        if (n)  // an empty buffer has no data pointer to copy from
            std::memcpy(buffer, a.buffer->data(), n);
        e.buffer_bytes = static_cast<uint16_t>(n);
    }
    e.answered_by = Answerer::image;
    e.entry = chosen;
}

// INT 21h functions the machine serves itself (served_by_machine). Returns
// false for the rest.
bool serve_dos(SimMachine& m, Regs& r)
{
    if (!served_by_machine(0x21, r))
        return false;
    switch (r.ah) {
    case 0x06:
        if (r.dl == 0xFF) {
            uint8_t key = 0;
            bool waiting = key_waiting(m, key);
            r.al = waiting ? key : 0;
            set_flag(r, zero_flag, !waiting);
        } else {
            char c = static_cast<char>(r.dl);
            sim_write_stdout(m, &c, 1);
            r.al = r.dl;
        }
        return true;
    case 0x07: {
        uint8_t key = 0;
        if (!next_key(m, key))
            throw SimStop{exit_keys_ran_out,
                          m.options.terminal ? "the terminal gave no key (INT 21h AH=07h): input closed"
                                             : "the program waits for a key (INT 21h AH=07h) but the image "
                                               "has none left: add one to keys.typed"};
        r.al = key;
        return true;
    }
    case 0x35:
        r.bx = word_at(m, 0, static_cast<uint16_t>(r.al * 4));
        r.es = word_at(m, 0, static_cast<uint16_t>(r.al * 4 + 2));
        return true;
    case 0x40: {
        std::string bytes;
        for (uint16_t i = 0; i < r.cx; ++i)
            bytes.push_back(static_cast<char>(byte_at(m, r.ds, static_cast<uint16_t>(r.dx + i))));
        r.ax = static_cast<uint16_t>(sim_write_stdout(m, bytes.data(), r.cx));
        set_flag(r, carry_flag, false);
        return true;
    }
    case 0x44:
        if (r.al == 0x00) {
            r.dx = m.device_info;
        } else {
            TraceEvent d;
            d.kind = TraceKind::device_info;
            d.old_info = m.device_info;
            m.device_info = static_cast<uint16_t>((m.device_info & 0xFF00) | r.dl);
            d.new_info = m.device_info;
            m.record(d);
        }
        set_flag(r, carry_flag, false);
        return true;
    case 0x4C:
        sim_exit(m, r.al);
    default:
        return false;
    }
}

// True when this call is the one RunOptions::fail_call names.
bool call_to_fail(SimMachine& m, CallKind kind, uint8_t number, const Regs& in)
{
    const FailCall& f = m.options.fail_call;
    if (f.nth == 0 || kind != f.kind || (kind == CallKind::interrupt && number != f.vector))
        return false;
    if (kind == CallKind::interrupt && number == 0x21 && in.ah == 0x4C)
        return false;
    return ++m.calls_of_failing_kind == f.nth;
}

// The registers of a failed call, as each kind of handler reports failure.
void fail_registers(CallKind kind, uint8_t number, uint16_t error, Regs& r)
{
    if (kind == CallKind::xms) {
        r.ax = 0;
        r.bl = static_cast<uint8_t>(error);
    } else if (number == 0x15 || number == 0x67) {
        r.ah = static_cast<uint8_t>(error);
    } else {
        r.ax = error;
    }
    if (kind == CallKind::interrupt && number != 0x67)
        set_flag(r, carry_flag, true);
}

}  // namespace

void sim_call(
    SimMachine& m, CallKind kind, uint8_t number, FarAddress entry, Regs& r, void* buffer, uint16_t size)
{
    // A vector that is 0000:0000 is not called, as on DOS: nothing is
    // recorded and the registers come back as they went in, with carry and
    // zero clear. An image whose INT 21h vector is null has no vector table
    // at all (a hand-made one): its calls are answered whatever it holds.
    auto null_vector = [&](uint8_t v) {
        return (word_at(m, 0, static_cast<uint16_t>(v * 4)) |
                word_at(m, 0, static_cast<uint16_t>(v * 4 + 2))) == 0;
    };
    if (kind == CallKind::interrupt && number != 0x21 && null_vector(number) && !null_vector(0x21)) {
        r.flags = entry_flags;
        return;
    }
    TraceEvent e;
    e.kind = TraceKind::call;
    e.call_kind = kind;
    e.number = number;
    e.xms_entry = entry;
    e.in = r;
    e.in.flags = entry_flags;
    Regs out = e.in;
    if (call_to_fail(m, kind, number, e.in)) {
        fail_registers(kind, number, m.options.fail_call.error, out);
        e.out = out;
        e.answered_by = Answerer::machine;
        e.failed = true;
        m.result.call_failed = true;
        m.record(e);
        r = out;
        return;
    }
    if (kind == CallKind::interrupt && number == 0x21) {
        // What a served call does (a write, a device-information change, the
        // exit) follows the call in the trace.
        std::vector<TraceEvent> effects;
        m.pending = &effects;
        bool served = false;
        try {
            served = serve_dos(m, out);
        } catch (...) {
            m.pending = nullptr;
            e.out = out;
            e.answered_by = Answerer::machine;
            m.record(e);
            for (const TraceEvent& effect : effects)
                m.record(effect);
            throw;
        }
        m.pending = nullptr;
        if (served) {
            e.out = out;
            e.answered_by = Answerer::machine;
            m.record(e);
            for (const TraceEvent& effect : effects)
                m.record(effect);
            r = out;
            return;
        }
    }
    answer_from_image(m, kind, number, out, e, buffer, size);
    if (kind == CallKind::xms && number == 0x88 && e.answered_by == Answerer::nobody) {
        // An XMS driver refuses a function it does not have, as a 2.0
        // driver does AH=88h (and the images saved before it was asked).
        out.ax = 0;
        out.bl = 0x80;
        e.answered_by = Answerer::machine;
    }
    e.out = out;
    m.record(e);
    r = out;
}

CallIndex::CallIndex(const std::vector<CallAnswer>& calls)
{
    for (size_t i = 0; i < calls.size(); ++i) {
        const CallAnswer& a = calls[i];
        std::vector<Group>& of_number = groups[{a.kind, a.number}];
        auto same_regs = [&](const Group& g) {
            return std::equal(
                g.regs.begin(), g.regs.end(), a.in.begin(), a.in.end(), [](RegName reg, const RegValue& v) {
                    return reg == v.reg;
                });
        };
        auto g = std::find_if(of_number.begin(), of_number.end(), same_regs);
        if (g == of_number.end()) {
            of_number.emplace_back();
            g = of_number.end() - 1;
            for (const RegValue& v : a.in)
                g->regs.push_back(v.reg);
        }
        std::vector<uint16_t> all, without_buffer;
        for (const RegValue& v : a.in) {
            all.push_back(v.value);
            if (!is_buffer_reg(v.reg))
                without_buffer.push_back(v.value);
        }
        g->by_values[all].at.push_back(i);
        g->by_values_without_buffer[without_buffer].at.push_back(i);
    }
}

SimMachine::SimMachine(const MachineImage& img, const RunOptions& opts)
    : image(img), options(opts), memory(flatten_memory(img)), device_info(opts.console   ? console_device_info
                                                                          : opts.to_file ? file_device_info
                                                                                         : img.device_info),
      output_limited(!opts.console && !opts.to_file && img.fail_after.has_value()),
      output_limit(img.fail_after.value_or(0)), used(img.calls.size(), false), call_index(img.calls),
      cmos(img.cmos)
{}

void SimMachine::record(const TraceEvent& event)
{
    if (pending) {
        pending->push_back(event);
        return;
    }
    result.trace.push_back(event);
    if (event.kind == TraceKind::memory_write)
        result.memory_writes.push_back(event.write);
    if (options.on_trace)
        options.on_trace(event);
}

void sim_set_current(SimMachine* m)
{
    current = m;
}

// Counts a read of the program; too many without output is a loop that
// does not end (RunOptions::read_limit).
static SimMachine& reading_machine()
{
    SimMachine& m = machine();
    ++m.result.memory_reads;
    if (m.options.read_limit && ++m.reads_since_write > m.options.read_limit)
        throw ProgramFault("the program made " + std::to_string(m.reads_since_write) +
                           " memory reads without any output: it does not end");
    return m;
}

// Notes a line feed read from memory, when a check asked for them: it tells
// by them a line feed the report copied from the machine from one of its
// own. Only then: a machine full of line feeds would make the list of
// every run grow by gigabytes.
static uint8_t noted(SimMachine& m, uint16_t segment, uint16_t offset)
{
    uint8_t b = byte_at(m, segment, offset);
    if (b == '\n' && m.options.line_feeds_kept)
        m.result.line_feeds_read.push_back(segment * 16u + offset);
    return b;
}

uint8_t machine_byte(uint16_t segment, uint16_t offset)
{
    return noted(reading_machine(), segment, offset);
}

uint16_t machine_word(uint16_t segment, uint16_t offset)
{
    SimMachine& m = reading_machine();
    return static_cast<uint16_t>(noted(m, segment, offset) |
                                 noted(m, segment, static_cast<uint16_t>(offset + 1)) << 8);
}

void machine_write_tail(uint16_t offset, uint8_t value)
{
    sim_write_tail(machine(), offset, value);
}

void sim_write_tail(SimMachine& m, uint16_t offset, uint8_t value)
{
    if ((offset < psp_command_tail_offset || offset > psp_last_offset) && !m.options.stray_writes_kept) {
        char what[96];
        std::snprintf(what,
                      sizeof what,
                      "the program wrote to %04X:%04X, outside its command tail (PSP 80h..FFh)",
                      m.image.psp,
                      offset);
        throw ProgramFault(what);
    }
    uint8_t& cell = m.memory[m.image.psp * 16u + offset];
    TraceEvent e;
    e.kind = TraceKind::memory_write;
    e.write = {m.image.psp, offset, cell, value};
    cell = value;
    m.record(e);
}

void machine_int(uint8_t vector, Regs& r)
{
    sim_call(machine(), CallKind::interrupt, vector, FarAddress{}, r, nullptr, 0);
}

void machine_int_buffer(uint8_t vector, Regs& r, void* buffer, uint16_t size)
{
    sim_call(machine(), CallKind::interrupt, vector, FarAddress{}, r, buffer, size);
}

void machine_xms(FarAddress entry, Regs& r)
{
    sim_call(machine(), CallKind::xms, r.ah, entry, r, nullptr, 0);
}

void machine_port_out(uint16_t port, uint8_t value)
{
    sim_port_out(machine(), port, value);
}

void sim_port_out(SimMachine& m, uint16_t port, uint8_t value)
{
    if (port == 0x70)
        m.cmos_index = value & 0x7F;  // bit 7 only masks the NMI
    else if (port == 0x71)
        m.cmos[m.cmos_index] = value;
    TraceEvent e;
    e.kind = TraceKind::port_out;
    e.port = port;
    e.value = value;
    m.record(e);
}

uint8_t machine_port_in(uint16_t port)
{
    return sim_port_in(machine(), port);
}

uint8_t sim_port_in(SimMachine& m, uint16_t port)
{
    uint8_t value = 0xFF;  // nothing answers on other ports
    if (port == 0x71) {
        auto it = m.cmos.find(m.cmos_index);
        value = it == m.cmos.end() ? 0x00 : it->second;
    }
    TraceEvent e;
    e.kind = TraceKind::port_in;
    e.port = port;
    e.value = value;
    m.record(e);
    return value;
}

uint16_t machine_own_psp()
{
    return machine().image.psp;
}

uint16_t machine_data_segment()
{
    return machine().image.psp;
}

void* machine_ems_table()
{
    static uint8_t table[machine_ems_table_bytes];
    return table;
}

uint16_t machine_console_rows()
{
    return machine().options.console ? machine().options.console_rows : 0;
}

bool machine_write_stdout(const char* text, uint16_t count)
{
    return sim_write_stdout(machine(), text, count) == count;
}

void machine_write_error(const char* text, uint16_t count)
{
    machine().result.error_output.append(text, count);
}

void machine_note(MachineNote note, uint16_t value)
{
    SimMachine& m = machine();
    if (m.options.on_note)
        m.options.on_note(note, value);
}

[[noreturn]] void machine_exit(uint8_t code)
{
    sim_exit(machine(), code);
}

[[noreturn]] void sim_exit(SimMachine& m, uint8_t code)
{
    TraceEvent e;
    e.kind = TraceKind::exit;
    e.exit_code = code;
    m.record(e);
    throw SimExit{code};
}
