// DOS's loader for an MZ program, on a simulated machine's memory: the load
// module at PSP + 10h:0000, its relocations, and the registers DOS starts it
// with. Hosted code.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include "host/image/image.h"

// An EXE file as DOS reads it.
struct DosExe {
    std::vector<uint8_t> module;                             // the load module: the file past its header
    std::vector<std::pair<uint16_t, uint16_t>> relocations;  // offset, segment
    uint16_t min_paragraphs = 0;                             // 0Ah: memory needed past the module
    uint16_t cs = 0, ip = 0, ss = 0, sp = 0;  // 16h, 14h, 0Eh, 10h, relative to the load segment

    // Paragraphs DOS must find free to load it: PSP, module, minimum memory.
    uint32_t paragraphs_needed() const;
};

// A file that is no EXE DOS would load; what() says why.
class ExeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

DosExe parse_exe(const std::vector<uint8_t>& file);
DosExe read_exe_file(const std::string& path);

// Where the program starts and what it owns.
struct LoadedExe {
    uint16_t cs, ip, ss, sp;
    uint32_t first_byte;  // linear: PSP:0100h
    uint32_t end_byte;    // linear, one past the module's paragraphs and its minimum memory
};

// Why DOS could not load `exe` on the image ("" when it could): the memory
// block of the image's PSP is too small.
std::string exe_refusal(const MachineImage& image, const DosExe& exe);

// Lays the module into `memory` for the program whose PSP is `psp`. Throws
// ExeError when the memory block DOS gave the PSP (the MCB at PSP - 1) is too
// small, as DOS refuses to load a program that does not fit.
LoadedExe load_exe(const DosExe& exe, uint16_t psp, std::vector<uint8_t>& memory);
