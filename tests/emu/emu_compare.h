// ZEPLOD.EXE on the emulated CPU against the Linux build on the same machine:
// the two runs compared byte for byte and call for call.
#pragma once
#include <string>
#include "hostile/hostile_run.h"
#include "platform/emu/emu_run.h"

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

// The image run both ways, checked as the hostile tests check a run (keys
// cycling, bounds); "" when they agree and the checks say the same.
// ZEPLOD.EXE runs in a child process.
std::string emu_difference(const MachineImage& image, const RunOptions& options, const DosExe& exe);
