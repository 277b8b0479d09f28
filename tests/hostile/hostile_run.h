// Runs the report on a machine within bounds that no honest run exceeds, and
// checks what every run must keep: it ends, its frame holds and it leaves the
// machine as it found it. Hosted test code without GoogleTest (the fuzzer uses it).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "host/sim/sim_run.h"

// An honest run stays far below these. The worst honest stretch without
// output is the probe's: its environment scans read at most about 1.5
// million bytes (64 KB lists, a path search of 64 KB by 13 characters). A
// row reads at most about 90000 (the video-area scan, a 64 KB environment).
// Rows are at most two per paragraph walked, 128K in all, and a line is at
// most a few hundred bytes (the prompt erased with 255 blanks).
struct RunBounds {
    // In all: the heaviest honest run known reads about 460000 (a probe
    // through a 64 KB environment), a hostile machine at most about 330000.
    uint64_t reads_per_run = 2000000;
    uint64_t reads_between_writes = 8000000;
    uint32_t calls_between_writes = 20000;
    uint32_t lines = 400000;
    uint32_t bytes_per_line = 4096;
    // Keys given at the prompts: one a screenful, and the lines above fill
    // fewer than 20000 screens. Then the terminal gives none and the run stops.
    uint32_t keys = 20000;
};

struct CheckedRun {
    RunResult result;
    std::string problem;  // empty when the run kept every promise
};

// Runs the report on `image` as is (its device information and fail_after
// apply). Keys: the image's typed_ahead once, then its typed keys over and
// over (a carriage return when there are none), up to RunBounds::keys in all.
// A memory write outside the command tail is kept for the check that names it.
CheckedRun checked_run(const MachineImage& image, RunOptions options = {}, const RunBounds& bounds = {});
// The same with another way of running the image: ZEPLOD.EXE on the
// emulated CPU, for one (the bounds on reads do not apply there).
using Runner = std::function<RunResult(const MachineImage&, const RunOptions&)>;
CheckedRun checked_with(const MachineImage& image, const Runner& runner, RunOptions options = {},
                        const RunBounds& bounds = {});
// The same for another program in place of the report (for tests of the checks).
CheckedRun checked_program(const MachineImage& image, const std::function<void()>& program, RunOptions options,
                           const RunBounds& bounds);

// The frame of a finished run: exit code 0, or 3 after a short write that
// was the last; every line feed after a carriage return, except one that is
// the `machine`'s own text, shown as it is (a program path from an
// environment, a command tail with /C); the page header (or the help screen)
// first; the end-of-conventional line in a complete report.
std::string frame_problem(const RunResult& run, const MachineImage* machine = nullptr);

// What the run left changed: the device information of standard output
// given back as read, the UMB link set back to the state read, every XMS
// block freed, the HMA released or the failure reported, and no memory
// written outside the own command tail. Calls failed on purpose excuse
// only what they themselves failed to do.
std::string leftover_problem(const RunResult& run, uint16_t device_info_at_start, uint16_t own_psp);

// The trace of a run as text, one event a line, the last `events` of it.
std::string trace_tail(const RunResult& run, size_t events = 40);
