// The checks of the hostile runs catch what they are there for: small
// programs that misbehave in one way each, run on the simulated machine.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include "hostile/hostile_run.h"
#include "platform/machine.h"
#include "support/image_builder.h"

namespace {

const char header[] = "  MCB     Owner    Size    Parent  (ZepLod v 2.71, Spring 94) - Page 1\r\n";
const char cnv_end[] = " 9FFF   =======Last Conventional (CNV) Memory Segment=======\r\n";

// Ends the run with exit code 3 as soon as a write fails. With a limit of 40 bytes the 72-byte
// header already fails, so cnv_end is not tried after it, which is what the checks demand.
void write(const char* text)
{
    if (!machine_write_stdout(text, static_cast<uint16_t>(std::strlen(text))))
        machine_exit(3);
}

// The frame of a whole report, with `middle` done between its lines.
std::function<void()> report_doing(std::function<void()> middle)
{
    // Holds `middle` by value, since the returned function sits in the table of cases and runs
    // long after this call has ended.
    return [middle] {
        write(header);
        middle();
        write(cnv_end);
        machine_exit(0);
    };
}

// Returns the registers as the call left them, so a case can read AL or DL from the result and
// hand it to the next call.
Regs call21(uint16_t ax, uint16_t bx = 0, uint8_t dl = 0)
{
    Regs r = machine_regs(ax);
    r.bx = bx;
    r.dl = dl;
    machine_int(0x21, r);
    return r;
}

// The function number goes into AH, so 09h becomes AX=0900h. After 09h the result's DX is the new
// block's handle, which the freeing case passes on to 0Ah.
Regs xms(uint8_t function, uint16_t dx = 0)
{
    Regs r = machine_regs(static_cast<uint16_t>(function << 8));
    r.dx = dx;
    machine_xms(FarAddress{0x0010, 0x0CE0}, r);
    return r;
}

// Writes `before`, the `count` bytes at segment:offset as they are, and `after`,
// as the report shows a program path.
void copy_text(uint16_t segment, uint16_t offset, uint16_t count, const char* before, const char* after)
{
    std::string line = before;
    for (uint16_t i = 0; i < count; ++i)
        line += static_cast<char>(machine_byte(segment, static_cast<uint16_t>(offset + i)));
    line += after;
    // The text ends at its first zero byte, as write() measures it with strlen; the ranges the
    // cases copy hold none.
    write(line.c_str());
}

struct Case {
    const char* name;
    std::function<void()> program;
    const char* problem;  // a part of the problem the checks must name; "" = none
    // As 0 stands for no limit, a disk that is full from the start cannot be written as a case.
    uint64_t fail_after;  // 0: no limit
};

// Several faults stand beside a twin that puts things back and must pass, so a check that
// complains too readily fails here as well.
const Case cases[] = {
    {"a whole frame and nothing changed", report_doing([] {}), "", 0},
    {"the page header missing", [] { write(cnv_end); machine_exit(0); }, "page header", 0},
    {"the end-of-conventional line missing", [] { write(header); machine_exit(0); }, "end-of-conventional", 0},
    {"a bare line feed", report_doing([] { write("row\n"); }), "line feed without", 0},
    // Line feeds shown as the machine holds them, and one of the program's own.
    {"a line feed in a path copied from memory", report_doing([] { copy_text(0x9000, 0, 10, "    ", "\r\n"); }), "", 0},
    {"a path that starts with a line feed", report_doing([] { copy_text(0x9000, 0x20, 3, "   ", " \r\n"); }), "", 0},
    {"a path of a line feed alone", report_doing([] { copy_text(0x9000, 0x40, 1, "   ", " \r\n"); }), "", 0},
    {"a line feed of its own where memory holds the same text",
     report_doing([] { write("    C:\\A\nB.EXE\r\n"); }), "line feed without", 0},
    {"an exit code of its own", [] { write(header); write(cnv_end); machine_exit(1); }, "exit code 1", 0},
    {"a write after a failed one", [] { machine_write_stdout(header, 80); write(cnv_end); machine_exit(0); },
     "after the write that failed", 40},
    {"a failed write ending the run", [] { write(header); write(cnv_end); machine_exit(0); }, "", 40},
    {"exit code 0 after a failed write", [] { machine_write_stdout(header, 80); machine_exit(0); },
     "exit code 0 after", 40},
    {"the console left raw",
     report_doing([] {
         // Bit 5 (20h) of the device word is raw mode: D3h would be set to F3h and left so.
         uint8_t info = call21(0x4400, 1).dl;
         call21(0x4401, 1, static_cast<uint8_t>(info | 0x20));
     }),
     "device-information", 0},
    {"the console set raw and back",
     report_doing([] {
         uint8_t info = call21(0x4400, 1).dl;
         call21(0x4401, 1, static_cast<uint8_t>(info | 0x20));
         // Writes back the byte as read instead of clearing bit 5, so a console that was raw
         // before would stay raw.
         call21(0x4401, 1, info);
     }),
     "", 0},
    {"the UMB link left set",
     report_doing([] {
         call21(0x5802);
         call21(0x5803, 1);
     }),
     "UMB link", 0},
    {"the UMB link set and back",
     report_doing([] {
         uint8_t state = call21(0x5802).al;
         call21(0x5803, 1);
         // Restores the state AX=5802h reported in AL, not a fixed 0, as the link may have been
         // set before the run.
         call21(0x5803, state);
     }),
     "", 0},
    {"an XMS block kept", report_doing([] { xms(0x09, 1); }), "never freed", 0},
    {"an XMS block freed", report_doing([] { xms(0x0A, xms(0x09, 1).dx); }), "", 0},
    {"the HMA kept", report_doing([] { xms(0x01, 0xFFFF); }), "HMA was granted", 0},
    {"a memory write below the tail", report_doing([] { machine_write_tail(0x7F, 0); }), "memory written at", 0},
    {"a memory write past the tail", report_doing([] { machine_write_tail(0x100, 0); }), "memory written at", 0},
    {"a memory write at the tail's end", report_doing([] { machine_write_tail(0xFF, 0); }), "", 0},
    {"a run that waits for keys without end",
     [] {
         // One key and one line a round: the bound of 50 keys is reached long before that of 1000
         // lines.
         write(header);
         for (;;) {
             call21(0x0700);
             write("key\r\n");
         }
     },
     "stopped", 0},
    {"a loop that only reads", [] { for (;;) machine_byte(0, 0); }, "does not end", 0},
    {"a report that reads too much in all",
     report_doing([] {
         // 20 times 5000 is 100000 reads, over the 50000 for a run, while the 5000 between two
         // writes stay under 10000. That way the total is what stops it.
         for (int line = 0; line < 20; ++line) {
             for (int i = 0; i < 5000; ++i)
                 machine_byte(0, 0);
             write("row\r\n");
         }
     }),
     "memory reads in all", 0},
    {"a loop that only calls", [] { for (;;) call21(0x3000); }, "does not end", 0},
    {"a loop that only writes", [] { for (;;) write("\r\n"); }, "does not end", 0},
    {"a line without end", [] { for (;;) write("-"); }, "does not end", 0},
};

TEST(HostileChecks, NameWhatARunLeftWrong)
{
    ImageBuilder machine;
    // AX=5803h is answered with carry clear so that the link cases can set it. The bytes at
    // 9000:0000, 0020 and 003F are the paths copy_text reads; the last is a line feed between two
    // zeros.
    machine.with_xms().answer_int(0x21, {{"ax", 0x5803}}, {{"cf", 0}}).with_text(0x9000, 0, "C:\\A\nB.EXE")
        .with_bytes(0x9000, 0x20, {'\n', 'K', 0x01, 0x00})
        .with_bytes(0x9000, 0x3F, {0x00, '\n', 0x00});
    RunBounds small;
    small.reads_per_run = 50000;
    small.reads_between_writes = 10000;
    small.calls_between_writes = 100;
    small.lines = 1000;
    small.bytes_per_line = 500;
    small.keys = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so a limit set by one does not reach the next.
        MachineImage image = machine.build();
        if (c.fail_after)
            image.fail_after = c.fail_after;
        CheckedRun r = checked_program(image, c.program, RunOptions{}, small);
        // An empty `problem` demands a run with no complaint at all; otherwise the text need only
        // occur somewhere in what the checks report.
        if (*c.problem)
            EXPECT_NE(r.problem.find(c.problem), std::string::npos) << "problem: " << r.problem;
        else
            EXPECT_EQ(r.problem, "");
    }
}

} // namespace
