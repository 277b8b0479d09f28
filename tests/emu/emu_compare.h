// ZEPLOD.EXE on the emulated CPU against the Linux build on the same machine:
// the two runs compared byte for byte and call for call.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "host/emu/emu_run.h"
#include "hostile/hostile_run.h"

// The two forms of the shipped program the build made.
enum class ExeForm { packed, unpacked };
const char* form_name(ExeForm form);
// build/ZEPLOD.EXE or build/unpacked/ZEPLOD.EXE, read once.
const DosExe& zeplod_exe(ExeForm form);

// "" when the two runs agree: exit code, standard output and standard error
// byte for byte, the stop message, every call with its registers in and out,
// every port access, write to standard output, device-information change
// and the exit in order, and what is left written in memory outside the
// program. Otherwise the first difference, with the trace around it.
std::string run_difference(const RunResult& linux_run, const RunResult& dos_run);

// How a machine compared.
enum class Agreement {
    same,         // the two runs agree
    own_bytes,    // they agree once the program's own memory is laid into the image
    different,
};

struct Comparison {
    Agreement agreement = Agreement::same;
    std::string difference;  // of the plain comparison, when not the same
};

// The image run both ways, checked as the hostile tests check a run (keys
// cycling, bounds): the same when they agree and the checks say the same.
// On DOS the program's own bytes lie from PSP:0100h on, where an image holds
// whatever it holds: when the runs differ, the Linux build runs again on
// the image with the memory the DOS run left there laid in, for a machine
// whose chain or pointers lead the report into the program itself.
// ZEPLOD.EXE runs in a child process, or in this one when `own_child` is
// false (inside jobs_in_children).
Comparison compare_runs(const MachineImage& image, const RunOptions& options, const DosExe& exe,
                        bool own_child = true);

// The difference of compare_runs, "" when the runs agree.
std::string emu_difference(const MachineImage& image, const RunOptions& options, const DosExe& exe);

// Runs job(0) .. job(count - 1) in child processes, one after the other in
// the same child for as long as it lives, and returns what each job said.
// A job whose child dies (Unicorn aborts the process on some instructions)
// or runs past `seconds` says so, and a new child goes on with the next.
std::vector<std::string> jobs_in_children(size_t count, const std::function<std::string(size_t)>& job,
                                          unsigned seconds = 60);

// A job of jobs_in_children that compares one machine (compare_runs in the
// child): "" the same, "=" the same with the program's own memory laid in,
// "-" DOS could not load the program there, otherwise the difference.
std::string compare_job(const MachineImage& image, const RunOptions& options, const DosExe& exe);
