// The third platform: ZEPLOD.EXE itself, run by an emulated 386 (Unicorn)
// in real mode against a machine image. DOS loads it at the image's PSP;
// its interrupts, its far call to the XMS driver and its port accesses are
// answered by the simulated machine's own code (host/sim), so a run
// gives the same RunResult and trace as the Linux build's. Hosted code.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include "host/emu/exe_load.h"
#include "host/sim/sim_run.h"

struct EmuLimits {
    // Bytes of instructions the program may run in all (a report runs
    // about half a million); past them the run is a ProgramFault: it would
    // not end.
    uint64_t instruction_bytes = 400000000;
    // Wall-clock seconds a run in a child process may take before it is killed.
    unsigned seconds = 60;
};

// Runs `exe` on the image in this process. Throws ExeError when DOS could not
// load it there and ProgramFault when the program does what no program may
// (a write outside its own memory and command tail, a CPU fault, a call
// through a vector it never uses) or runs past the limit. The result's
// memory_writes hold the bytes changed outside the program's own memory
// (the command tail, or a fault) by address, not in order.
//
// Unicorn 2.0.1 aborts the whole process on some instructions (a far jump or
// call through a register): run machines that may lead the program astray
// with run_exe_in_child.
//
// `program_memory`, when given, takes the program's own memory as the run
// left it: from PSP:0100h, the load module and its minimum memory.
RunResult run_exe(const MachineImage& image,
                  const DosExe& exe,
                  const RunOptions& options = {},
                  const EmuLimits& limits = {},
                  std::vector<uint8_t>* program_memory = nullptr);

// The same in a child process: a crash of the emulator or a run past the
// time limit comes back as a ProgramFault; ExeError and ProgramFault as in
// run_exe. Other exceptions thrown by the options' callbacks come back as
// std::runtime_error with their message.
RunResult run_exe_in_child(const MachineImage& image,
                           const DosExe& exe,
                           const RunOptions& options = {},
                           const EmuLimits& limits = {},
                           std::vector<uint8_t>* program_memory = nullptr);

// The plumbing of a child process that reports through a pipe: `child` runs
// in a forked process with the pipe's write end and must end it (_exit);
// the parent gets back every byte it wrote, and `status` its wait status.
// write_all writes all of `bytes` to `fd` (a child's report), or as much as
// the reader takes.
std::string output_of_child(const std::function<void(int fd)>& child, int& status);
void write_all(int fd, const std::string& bytes);
