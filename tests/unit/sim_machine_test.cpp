// The simulated machine: how image entries answer calls, what the machine
// serves itself (vectors, device information, keys, writes, exit), memory,
// ports, the command tail and the run record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/sim/sim_run.h"
#include "platform/exit_codes.h"
#include "platform/machine.h"

namespace {

// An image with its PSP at 1000h holding the tail " /N", more memory pieces
// (each with a leading comma) and `extra` keys.
MachineImage image_with(const std::string& extra = "", const std::string& pieces = "")
{
    // `pieces` lands inside the memory array and `extra` after its closing bracket, so both must
    // start with a comma or be empty. The fixed piece at PSP:0080 is the count 3, the characters "
    // /N" and the closing 0Dh.
    return load_image_text(R"({"zeplod_machine": 1, "psp": "1000",
        "memory": [{"at": "1000:0080", "hex": "03 20 2F 4E 0D"})" + pieces + "]" + extra + "}",
                           "test.json");
}

// Runs `body` as the program, which then exits with 0.
RunResult run(const MachineImage& image, const std::function<void()>& body, const RunOptions& options = {})
{
    // The exit is added here because a program that merely returns is a fault. A body that ends
    // the run itself, through function 4Ch or by running out of keys, does not reach the 0, so its
    // own exit code survives in the result.
    return run_program(image, [&] {
        body();
        machine_exit(0);
    }, options);
}

// Passes AX, BX and DX through INT 21h and hands back the registers as the call left them, so a
// test can read an answer or see that a register was not touched.
Regs call21(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
{
    Regs r = machine_regs(ax);
    r.bx = bx;
    r.dx = dx;
    machine_int(0x21, r);
    return r;
}

// `calls` is the JSON array of image entries. `ax_in` and `ax_out` pair up by index and must have
// the same length, since the collected answers are compared as a whole vector.
struct AnswerCase {
    const char* name;
    const char* calls;
    std::vector<uint16_t> ax_in;   // INT 21h calls made, in order
    std::vector<uint16_t> ax_out;  // AX each one returns
};

TEST(SimMachine, EntriesAnswerInOrderAndTheLastRepeats)
{
    // In "mixed in order" the four 3000h calls use entries 0, 1 and 2 in turn, then find all of
    // them used and repeat entry 2, the last that matches. The 1234h call matches only the
    // catch-all, so it gets 0002h although that entry was used long before.
    const AnswerCase cases[] = {
        // a sequence of answers to one question, the last one kept
        {"sequence", R"([{"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0005"}},
                         {"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0006"}}])",
         {0x3000, 0x3000, 0x3000}, {0x0005, 0x0006, 0x0006}},
        // nothing matches: the call comes back as it went
        {"no match", R"([{"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0005"}}])", {0x3306}, {0x3306}},
        // an entry of another vector never answers
        {"other vector", R"([{"int": "2F", "in": {"ax": "3000"}, "out": {"ax": "0005"}}])", {0x3000}, {0x3000}},
        // an entry without `in` answers any call of its vector once the specific one is used
        {"catch-all after", R"([{"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0001"}},
                                {"int": "21", "out": {"ax": "0002"}}])",
         {0x3000, 0x3000, 0x3000, 0x1234}, {0x0001, 0x0002, 0x0002, 0x0002}},
        // entries naming different registers answer in the image's order,
        // and once all are used the last that matches repeats
        {"mixed in order", R"([{"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0001"}},
                               {"int": "21", "out": {"ax": "0002"}},
                               {"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0003"}}])",
         {0x3000, 0x3000, 0x3000, 0x3000, 0x1234}, {0x0001, 0x0002, 0x0003, 0x0003, 0x0002}},
        // halves match against the word registers
        {"halves", R"([{"int": "21", "in": {"ah": "58", "al": "02"}, "out": {"al": "01"}}])",
         {0x5802, 0x5803}, {0x5801, 0x5803}},
        // using up the answers of one question leaves another's alone
        {"interleaved", R"([{"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0001"}},
                            {"int": "21", "in": {"ax": "3306"}, "out": {"ax": "0002"}},
                            {"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0003"}}])",
         {0x3306, 0x3000, 0x3000, 0x3000}, {0x0002, 0x0001, 0x0003, 0x0003}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage image = image_with(std::string(", \"calls\": ") + c.calls);
        std::vector<uint16_t> got;
        run(image, [&] {
            for (uint16_t ax : c.ax_in)
                got.push_back(call21(ax).ax);
        });
        EXPECT_EQ(got, c.ax_out);
    }
}

TEST(SimMachine, AnswerSetsOnlyWhatItNames)
{
    // The entry names only BL and carry. Whatever else changes in the answered call would be the
    // machine's own doing.
    MachineImage image = image_with(R"(, "calls": [
        {"int": "2F", "in": {"ax": "4A01"}, "out": {"bl": "7F", "cf": "1"}}])");
    // Each register gets a different value, so that one overwritten or swapped by the call shows
    // up in the comparisons.
    auto loaded = [] {
        Regs r{};
        r.ax = 0x4A01;
        r.bx = 0x1122;
        r.cx = 0x3344;
        r.dx = 0x5566;
        r.si = 0x7788;
        r.di = 0x99AA;
        r.bp = 0xBBCC;
        r.ds = 0xDDEE;
        r.es = 0xFF00;
        r.flags = 0xFFFF;  // ignored on entry
        return r;
    };
    Regs answered{}, unanswered{};
    RunResult result = run(image, [&] {
        answered = loaded();
        machine_int(0x2F, answered);
        unanswered = loaded();
        unanswered.ax = 0x4A02;
        machine_int(0x2F, unanswered);
    });
    Regs expected = loaded();
    // BX went in as 1122h and only BL is set to 7Fh, so the high half 11h has to stay.
    EXPECT_EQ(answered.bx, 0x117F);
    EXPECT_EQ(answered.ax, expected.ax);
    EXPECT_EQ(answered.cx, expected.cx);
    EXPECT_EQ(answered.es, expected.es);
    EXPECT_TRUE(answered.flags & carry_flag);
    EXPECT_FALSE(answered.flags & zero_flag);
    // Unanswered: every register as it went in, carry and zero clear.
    EXPECT_EQ(unanswered.bx, expected.bx);
    EXPECT_EQ(unanswered.di, expected.di);
    EXPECT_FALSE(unanswered.flags & (carry_flag | zero_flag));

    std::vector<TraceEvent> calls = trace_calls(result.trace, CallKind::interrupt, 0x2F);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].answered_by, Answerer::image);
    // `entry` is the index into the image's calls, counted from 0.
    EXPECT_EQ(calls[0].entry, 0);
    EXPECT_FALSE(calls[0].in.flags & carry_flag);
    EXPECT_EQ(calls[1].answered_by, Answerer::nobody);
}

TEST(SimMachine, XmsEntriesMatchTheFunctionNumber)
{
    // The "xms" number is compared with AH. An `in` object narrows the match further, so the
    // second entry answers function 0Eh only when DX is 1234h.
    MachineImage image = image_with(R"(, "calls": [
        {"xms": "08", "out": {"ax": "3B40", "dx": "3C00", "bl": "00"}},
        {"xms": "0E", "in": {"dx": "1234"}, "out": {"ax": "0001", "bl": "1F"}}])");
    Regs free{}, info{}, other{};
    RunResult result = run(image, [&] {
        free.ah = 0x08;
        // FarAddress takes the offset first and the segment second: this is 0CE0:0010, as the
        // trace line below prints it.
        machine_xms(FarAddress{0x0010, 0x0CE0}, free);
        info.ah = 0x0E;
        info.dx = 0x1234;
        machine_xms(FarAddress{0x0010, 0x0CE0}, info);
        other.ah = 0x0E;
        other.dx = 0x9999;
        machine_xms(FarAddress{0x0010, 0x0CE0}, other);
    });
    EXPECT_EQ(free.dx, 0x3C00);
    EXPECT_EQ(info.bl, 0x1F);
    // DX=9999h fails the second entry's `in`, so AX comes back as it was sent, with 0Eh in AH and
    // 0 in AL.
    EXPECT_EQ(other.ax, 0x0E00);
    std::vector<TraceEvent> calls = trace_calls(result.trace, CallKind::xms, 0x08);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].xms_entry.segment, 0x0CE0);
    // rfind with position 0 returns 0 only if the line begins with this text, which leaves the
    // rest of the trace line free to change.
    EXPECT_EQ(trace_line(calls[0]).rfind("xms 08 at 0CE0:0010 in ax=0800", 0), 0u) << trace_line(calls[0]);
}

TEST(SimMachine, VectorsComeFromTheIvtNotFromCalls)
{
    // Vector 67h lies at 67h * 4 = 019Ch, offset word first: 34 12 is 1234h for BX and 00 C0 is
    // C000h for ES. The entry for AH=35h is a decoy; if it answered, ES would be DEADh.
    MachineImage image = image_with(R"(, "calls": [{"int": "21", "in": {"ah": "35"}, "out": {"es": "DEAD"}}])",
                                    R"(, {"at": "0000:019C", "hex": "34 12 00 C0"})");
    Regs r{};
    run(image, [&] { r = call21(0x3567); });
    EXPECT_EQ(r.es, 0xC000);
    EXPECT_EQ(r.bx, 0x1234);
}

TEST(SimMachine, DeviceInformationOfStandardOutput)
{
    MachineImage image = image_with(R"(, "stdout": {"device_info": "0802"})");
    Regs before{}, after{}, other{};
    RunResult result = run(image, [&] {
        before = call21(0x4400, 1);
        call21(0x4401, 1, 0x00A2);
        after = call21(0x4400, 1);
        other = call21(0x4400, 0, 0x7777);  // handle 0 is not the machine's business
    });
    EXPECT_EQ(before.dx, 0x0802);
    // Setting replaces the low byte alone: 0802h with A2h written gives 08A2h, the high byte 08h
    // being kept.
    EXPECT_EQ(after.dx, 0x08A2);
    EXPECT_EQ(other.dx, 0x7777);
    EXPECT_EQ(result.device_info, 0x08A2);
    std::vector<TraceEvent> changes;
    for (const TraceEvent& e : result.trace)
        if (e.kind == TraceKind::device_info)
            changes.push_back(e);
    // Of the four calls only the 4401h one adds a device_info event; reading the information
    // leaves no such trace.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].old_info, 0x0802);
    EXPECT_EQ(changes[0].new_info, 0x08A2);

    // In console mode the image's device information does not count.
    RunOptions console;
    console.console = true;
    run(image, [&] { before = call21(0x4400, 1); }, console);
    EXPECT_EQ(before.dx, 0x00D3);
}

TEST(SimMachine, KeysTypedAheadThenTypedThenTheRunStops)
{
    // The two lists feed different calls: typed_ahead answers the poll with AX=0600h and DL=FFh,
    // typed answers the waiting read with AH=07h. The third poll therefore finds nothing although
    // 0Dh is still to come.
    MachineImage image = image_with(R"(, "keys": {"typed_ahead": ["61", "62"], "typed": ["0D", "00", "3B"]})");
    std::vector<int> drained;  // AL, or -1 for "none waiting"
    std::vector<uint8_t> typed;
    RunResult result = run(image, [&] {
        for (int i = 0; i < 3; ++i) {
            Regs r = call21(0x0600, 0, 0x00FF);
            // The zero flag has to be looked at before AL: when it is set, no key was waiting and
            // AL holds no key.
            drained.push_back(r.flags & zero_flag ? -1 : r.al);
        }
        // One read more than there are typed bytes. The fourth stops the run inside the call,
        // before push_back, so `typed` ends with three bytes. The pair 00 3B comes out as two
        // separate reads.
        for (int i = 0; i < 4; ++i)
            typed.push_back(call21(0x0700).al);
    });
    EXPECT_EQ(drained, (std::vector<int>{0x61, 0x62, -1}));
    EXPECT_EQ(typed, (std::vector<uint8_t>{0x0D, 0x00, 0x3B}));
    EXPECT_EQ(result.exit_code, exit_keys_ran_out);
    EXPECT_NE(result.stop_message.find("keys.typed"), std::string::npos) << result.stop_message;
}

// Holds one key for polling and one for waiting, each handed out once; after that the functions
// return false and leave `key` alone. The letters differ from the image's keys, so the tests can
// tell which source answered.
struct FakeTerminal : Terminal {
    std::vector<uint8_t> waiting{'x'};
    std::vector<uint8_t> pressed{'y'};
    bool poll_key(uint8_t& key) override
    {
        if (waiting.empty())
            return false;
        key = waiting.front();
        waiting.erase(waiting.begin());
        return true;
    }
    bool wait_key(uint8_t& key) override
    {
        if (pressed.empty())
            return false;
        key = pressed.front();
        pressed.erase(pressed.begin());
        return true;
    }
};

TEST(SimMachine, TerminalAnswersInsteadOfTheImageKeys)
{
    MachineImage image = image_with(R"(, "keys": {"typed_ahead": ["61"], "typed": ["0D"]})");
    FakeTerminal terminal;
    RunOptions options;
    options.terminal = &terminal;
    uint8_t drained = 0, typed = 0;
    RunResult result = run(image, [&] {
        drained = call21(0x0600, 0, 0x00FF).al;
        typed = call21(0x0700).al;
        // The terminal has no second key to give. wait_key returning false ends the run in the
        // same way as an exhausted typed list.
        call21(0x0700);
    }, options);
    EXPECT_EQ(drained, 'x');
    EXPECT_EQ(typed, 'y');
    EXPECT_EQ(result.exit_code, exit_keys_ran_out);
}

TEST(SimMachine, ExitCodeFromFunction4Ch)
{
    MachineImage image = image_with();
    // The exit code is AL, here 7. The call does not come back to the body, otherwise the
    // machine_exit(0) in run() would make the code 0.
    RunResult result = run(image, [] { call21(0x4C07); });
    EXPECT_EQ(result.exit_code, 7);
    ASSERT_GE(result.trace.size(), 2u);
    // The 4Ch call is traced as an ordinary call first, and the exit event follows it as the last
    // one.
    EXPECT_EQ(result.trace[result.trace.size() - 2].kind, TraceKind::call);
    EXPECT_EQ(result.trace.back().kind, TraceKind::exit);
    EXPECT_EQ(result.trace.back().exit_code, 7);
}

TEST(SimMachine, BufferCallsCopyNoMoreThanTheBufferHolds)
{
    MachineImage image = image_with(R"(, "calls": [
        {"int": "67", "in": {"ax": "5300"}, "out": {"ah": "00"}, "buffer": "41 42 43 44 45 46 47 48"}])");
    // Two bytes larger than the size passed to the call. The entry offers eight bytes, so a copy
    // that ignored the size would overwrite the EEh marks without leaving the array.
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    RunResult result = run(image, [&] {
        Regs r = machine_regs(0x5300);
        machine_int_buffer(0x67, r, buffer, 6);
    });
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "ABCDEF");
    EXPECT_EQ(buffer[6], 0xEE);  // the sentinel past the given size
    EXPECT_EQ(buffer[7], 0xEE);
    EXPECT_EQ(trace_calls(result.trace, CallKind::interrupt, 0x67).at(0).buffer_bytes, 6);
}

TEST(SimMachine, CmosThroughPorts70And71)
{
    MachineImage image = image_with(R"(, "cmos": {"18": "0C"})");
    uint8_t high = 0, low = 0;
    RunResult result = run(image, [&] {
        // Port 70h selects the register that the next read of port 71h returns, so each pair must
        // stay in this order.
        machine_port_out(0x70, 0x18);
        high = machine_port_in(0x71);
        // 97h without bit 7 is 17h.
        machine_port_out(0x70, 0x97);  // bit 7 masks NMI; register 17h is not given
        low = machine_port_in(0x71);
    });
    EXPECT_EQ(high, 0x0C);
    EXPECT_EQ(low, 0x00);
    // Four port accesses and the exit.
    ASSERT_EQ(result.trace.size(), 5u);
    EXPECT_EQ(trace_line(result.trace[0]), "port 70 <- 18");
    EXPECT_EQ(trace_line(result.trace[1]), "port 71 -> 0C");
}

TEST(SimMachine, MemoryReadsWrapInsideTheSegment)
{
    // The word at 2000:FFFF takes its low byte 34h there and its high byte 12h from 2000:0000. A
    // read that ran on linearly would reach 3000:0000, which holds the fill byte, and give 5A34h.
    // FFFF:FFFF is linear 10FFEFh, beyond the first megabyte, and must be readable too.
    MachineImage image = image_with(R"(, "fill": "5A")", R"(, {"at": "2000:FFFF", "hex": "34"},
        {"at": "2000:0000", "hex": "12"}, {"at": "FFFF:FFFF", "hex": "77"})");
    uint16_t word = 0;
    uint8_t top = 0, filled = 0;
    run(image, [&] {
        word = machine_word(0x2000, 0xFFFF);
        top = machine_byte(0xFFFF, 0xFFFF);
        filled = machine_byte(0x3000, 0x0000);
    });
    EXPECT_EQ(word, 0x1234);
    EXPECT_EQ(top, 0x77);
    EXPECT_EQ(filled, 0x5A);
}

TEST(SimMachine, CommandTailWritesAndFaults)
{
    MachineImage image = image_with();
    uint8_t seen = 0;
    RunResult result = run(image, [&] {
        // The offset counts from the PSP: 80h is the count, 81h the blank, 82h the slash that is
        // replaced here.
        machine_write_tail(0x82, 'n');
        seen = machine_byte(0x1000, 0x82);
    });
    EXPECT_EQ(seen, 'n');
    ASSERT_EQ(result.memory_writes.size(), 1u);
    EXPECT_EQ(result.memory_writes[0].offset, 0x82);
    EXPECT_EQ(result.memory_writes[0].old_value, '/');
    EXPECT_EQ(result.memory_writes[0].new_value, 'n');

    // The nearest offsets on either side of the tail area, 80h to FFh.
    for (uint16_t offset : {0x007F, 0x0100}) {
        SCOPED_TRACE(offset);
        EXPECT_THROW(run(image, [&] { machine_write_tail(offset, 0); }), ProgramFault);
    }
    // Calls run_program directly because run() would add the exit whose absence is the fault being
    // tested.
    EXPECT_THROW(run_program(image, [] {}), ProgramFault);
    // A fault leaves nothing behind for the next run.
    RunResult again = run(image, [&] { seen = machine_byte(0x1000, 0x82); });
    EXPECT_EQ(seen, '/');
    EXPECT_TRUE(again.memory_writes.empty());
}

TEST(SimMachine, SwitchesReplaceTheCommandTail)
{
    MachineImage image = image_with();
    // Returns the eight bytes from PSP:0080 as the running program sees them, the count byte
    // included.
    auto tail_of = [&](const std::vector<std::string>& switches) {
        RunOptions options;
        options.switches = switches;
        std::string tail;
        run(image, [&] {
            for (uint16_t i = 0; i < 8; ++i)
                tail.push_back(static_cast<char>(machine_byte(0x1000, 0x80 + i)));
        }, options);
        return tail;
    };
    // Each switch gets a blank in front, so " /N /C" counts 6. The length 8 covers the count, the
    // six characters and 0Dh; the zero in the literal lies past it.
    EXPECT_EQ(tail_of({"/N", "/C"}), std::string("\x06 /N /C\x0D\x00", 8));
    EXPECT_EQ(tail_of({}).substr(0, 5), "\x03 /N\x0D");  // the image's own
    // With its leading blank the tail is 127 characters. The count byte and the 0Dh bring it to
    // 129 bytes, one more than the 128 from 80h to FFh.
    EXPECT_THROW(tail_of({std::string(126, 'x')}), std::invalid_argument);
}

TEST(SimMachine, EveryRunStartsFromTheImage)
{
    MachineImage image = image_with(R"(, "keys": {"typed": ["31"]},
        "calls": [{"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0005"}},
                  {"int": "21", "in": {"ax": "3000"}, "out": {"ax": "0006"}}])");
    // The same image object serves all three runs. Had the used answers carried over, the second
    // run would get 0006h; had the used key, it would stop for lack of keys.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        uint16_t first = 0;
        uint8_t key = 0;
        RunResult result = run(image, [&] {
            first = call21(0x3000).ax;
            key = call21(0x0700).al;
            call21(0x4401, 1, 0x00F3);
        });
        EXPECT_EQ(first, 0x0005);
        EXPECT_EQ(key, '1');
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.trace.size(), 5u);  // three calls, one device change, the exit
    }
}

// `stdout_key` is a JSON fragment with its leading comma, or empty for no limit. No write may
// exceed five bytes, the length of the text the test places in memory.
struct WriteCase {
    const char* name;
    const char* stdout_key;
    std::vector<uint16_t> writes;   // sizes of the INT 21h AH=40h writes
    std::vector<uint16_t> counts;   // AX each returns
};

TEST(SimMachine, FailAfterCutsTheCrossingWriteAndRefusesTheRest)
{
    // With fail_after 7 the first write of 5 leaves room for 2, the second returns 2, and the
    // third returns 0.
    const WriteCase cases[] = {
        {"no limit", "", {5, 5}, {5, 5}},
        {"exactly full, then nothing", R"(, "stdout": {"fail_after": 10})", {5, 5, 1}, {5, 5, 0}},
        {"crossing write cut short", R"(, "stdout": {"fail_after": 7})", {5, 5, 5}, {5, 2, 0}},
        {"full from the start", R"(, "stdout": {"fail_after": 0})", {3, 3}, {0, 0}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        MachineImage image = image_with(c.stdout_key, R"(, {"at": "1000:0200", "hex": "41 42 43 44 45"})");
        std::vector<uint16_t> counts;
        bool carry = false;
        RunResult result = run(image, [&] {
            for (uint16_t n : c.writes) {
                Regs r = machine_regs(0x4000);
                r.bx = 1;
                r.cx = n;
                r.dx = 0x0200;
                machine_int(0x21, r);
                counts.push_back(r.ax);
                // Gathered over all the writes, so one carry anywhere fails the case.
                carry = carry || (r.flags & carry_flag);
            }
        });
        EXPECT_EQ(counts, c.counts);
        EXPECT_FALSE(carry);  // a full disk is a short count, not an error
        size_t total = 0;
        for (uint16_t n : c.counts)
            total += n;
        EXPECT_EQ(result.output.size(), total);
    }
}

// Every limit from nothing to more than the text: the output is exactly the
// part that fitted, and the first short write is the one that crossed it.
TEST(SimMachine, FailAfterAtEveryByte)
{
    const std::string line = "Hello\r\n";
    const std::string all = line + line + line;
    // The text is 21 bytes, so the limits run from 0 to 22, the last two letting everything
    // through.
    for (size_t limit = 0; limit <= all.size() + 1; ++limit) {
        SCOPED_TRACE(limit);
        MachineImage image = image_with(R"(, "stdout": {"fail_after": )" + std::to_string(limit) + "}");
        int whole_lines = 0;
        RunResult result = run(image, [&] {
            // machine_write_stdout returns false on a short write, which ends the loop before that
            // line is counted.
            for (int i = 0; i < 3 && machine_write_stdout(line.data(), static_cast<uint16_t>(line.size())); ++i)
                ++whole_lines;
        });
        EXPECT_EQ(result.output, all.substr(0, limit));
        // With limit 10 the output is one line and "Hel", and 10 / 7 counts 1 whole line. The min
        // keeps limit 22 at 21 / 7 = 3.
        EXPECT_EQ(whole_lines, static_cast<int>(std::min(limit, all.size()) / line.size()));
    }
}

TEST(SimMachine, ConsoleOutputCharacterAndStreaming)
{
    MachineImage image = image_with(R"(, "stdout": {"fail_after": 1})");
    std::string streamed;
    RunOptions options;
    options.console = true;  // no limit on the console
    // The return value tells how many bytes were taken; returning n accepts them all.
    options.on_stdout = [&](const char* bytes, size_t n) {
        streamed.append(bytes, n);
        return n;
    };
    RunResult result = run(image, [] {
        // With DL other than FFh function 06h writes the character instead of polling for a key.
        call21(0x0600, 0, 'A');
        machine_write_stdout("\r\n\f\a", 4);
    }, options);
    EXPECT_EQ(result.output, "A\r\n\f\a");
    EXPECT_EQ(streamed, result.output);
}

}  // namespace
