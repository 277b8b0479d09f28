// Running the report (or any program written against machine.h) on a machine
// image, in-process, as often as wanted: every run starts from the image as
// loaded. Hosted code, for the Linux command and the tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>
#include "host/image/image.h"
#include "host/sim/trace.h"

// A real keyboard that answers in place of the image's keys.
struct Terminal {
    virtual ~Terminal() = default;
    // INT 21h AH=06h DL=FFh: a key when one is waiting, without waiting.
    virtual bool poll_key(uint8_t& key) = 0;
    // INT 21h AH=07h: waits for a key; false when the terminal can give none.
    virtual bool wait_key(uint8_t& key) = 0;
};

// One call made to fail, as a faulty machine would: the n-th call (from 1)
// to `vector` (CallKind::interrupt) or to the XMS driver whatever its
// function (CallKind::xms) does nothing and comes back failed:
//   INT 21h, 2Fh: carry set, AX = error     INT 15h: carry set, AH = error
//   INT 67h: AH = error                      XMS: AX = 0, BL = error
// INT 21h AH=4Ch is never failed nor counted.
struct FailCall {
    CallKind kind = CallKind::interrupt;
    uint8_t vector = 0x21;
    uint32_t nth = 0;  // 0: no call fails
    uint16_t error = 0x0001;
};

struct RunOptions {
    // Replaces the image's command tail when not empty: " /N /C" for {"/N", "/C"}.
    std::vector<std::string> switches;
    // Standard output is the console whatever the image says: device
    // information 00D3 and no fail_after.
    bool console = false;
    // With `console`: the rows of the terminal that shows it, which the
    // report then pages at instead of the image's BIOS rows (0: the BIOS's).
    uint16_t console_rows = 0;
    // Standard output is a file on a disk that never fills, whatever the
    // image says: device information 0002 and no fail_after.
    bool to_file = false;
    // Keys come from here, not from the image's `keys`.
    Terminal* terminal = nullptr;
    // Called with the bytes of every write to standard output as it is made;
    // returns how many it took (fewer makes the write come back short).
    std::function<size_t(const char*, size_t)> on_stdout;
    // Called with every trace event as it happens.
    std::function<void(const TraceEvent&)> on_trace;
    // More memory reads than this with no write to standard output in
    // between (or before the first) end the run with a ProgramFault: the
    // program would not end. 0: no limit.
    uint64_t read_limit = 0;
    // A write outside the command tail is made and recorded, not ended with
    // a ProgramFault: for checks that look at what a run left written.
    bool stray_writes_kept = false;
    // RunResult::line_feeds_read is filled (for checks of the report's line ends).
    bool line_feeds_kept = false;
    FailCall fail_call;
    // Called at every mark the report makes as it prints (platform/note.h).
    std::function<void(uint8_t note, uint16_t value)> on_note;
};

struct RunResult {
    int exit_code = 0;
    std::string output;        // every byte written to standard output
    std::string error_output;  // every byte written to standard error
    Trace trace;
    uint16_t device_info = 0;  // of standard output when the run ended
    std::vector<MemoryWrite> memory_writes;
    // Set when the machine itself ended the run (no key left to type).
    std::string stop_message;
    uint64_t memory_reads = 0;  // machine_byte and machine_word calls
    std::vector<uint32_t>
        line_feeds_read;       // with line_feeds_kept: linear addresses of the 0Ah bytes read, in order
    bool call_failed = false;  // the call of fail_call was made (and failed)
};

// The program did something it must never do (a memory write outside its
// command tail, returning from its entry). Not an exit code: a fault to fix.
class ProgramFault : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Runs run_report() on the image.
RunResult run_image(const MachineImage& image, const RunOptions& options = {});
// Loads the image file and runs the report on it; throws ImageError.
RunResult run_image_file(const std::string& path, const RunOptions& options = {});
// Runs `program` in place of the report; it ends through machine_exit.
RunResult
run_program(const MachineImage& image, const std::function<void()>& program, const RunOptions& options = {});

// The command tail text DOS makes of the switches: each preceded by one blank.
// Throws std::invalid_argument when it does not fit the 127 bytes at PSP 81h.
std::string command_tail(const std::vector<std::string>& switches);
