// Machine images: a saved DOS machine (memory, keys, CMOS and the answers of
// its drivers) and the loader that reads one from its JSON file. Hosted code.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include "host/image/memory_file.h"
#include "platform/machine.h"
#include "platform/replay.h"

// The linear address space of an image: 000000h to 10FFEFh (FFFF:FFFF with A20 on).
constexpr uint32_t memory_space_bytes = 0x10FFF0;
// A file on drive C: (what DOSBox gives a redirected standard output).
constexpr uint16_t file_device_info = 0x0002;

// Register names as an image writes them; the halves alias the words, and
// the 32-bit eax, ecx and edx (answers only) hold the words as their low halves.
enum class RegName : uint8_t {
    ax,
    bx,
    cx,
    dx,
    si,
    di,
    bp,
    ds,
    es,
    ah,
    al,
    bh,
    bl,
    ch,
    cl,
    dh,
    dl,
    eax,
    ecx,
    edx
};

struct RegValue {
    RegName reg;
    uint32_t value;
};

const char* reg_text(RegName reg);
// Finds a register by its lower-case name; false for anything else.
bool reg_from_text(const std::string& text, RegName& reg);
bool reg_is_byte(RegName reg);
bool reg_is_dword(RegName reg);
// The hex digits of a register's value: 2, 4 or 8.
int reg_digits(RegName reg);
uint32_t reg_get(const Regs& r, RegName reg);
void reg_set(Regs& r, RegName reg, uint32_t value);

enum class CallKind : uint8_t { interrupt, xms };

// One entry of `calls`: the question it answers and the answer.
struct CallAnswer {
    CallKind kind = CallKind::interrupt;
    uint8_t number = 0;                          // the vector, or the XMS function (AH)
    std::vector<RegValue> in;                    // must hold these values on entry
    std::vector<RegValue> out;                   // set on return, in this order
    std::optional<bool> cf;                      // carry on return, when named
    std::optional<bool> zf;                      // zero flag on return, when named
    std::optional<std::vector<uint8_t>> buffer;  // bytes for the caller's buffer (ES:DI)
};

struct MemoryPiece {
    uint16_t segment = 0;
    uint16_t offset = 0;
    std::vector<uint8_t> bytes;
    std::string source;  // the file it came from, or "hex"
};

struct MachineImage {
    std::string name;  // the file it was read from, for messages
    std::string description;
    uint16_t psp = 0;
    uint8_t fill = 0;
    std::vector<MemoryPiece> memory;  // applied in order
    uint16_t device_info = console_device_info;
    std::optional<uint64_t> fail_after;  // bytes standard output takes in all
    std::vector<uint8_t> typed_ahead;
    std::vector<uint8_t> typed;
    std::map<uint8_t, uint8_t> cmos;
    std::vector<CallAnswer> calls;
    // The image's JSON file and the memory files it named, when it was read
    // from files: what an output file must never replace.
    std::vector<FileId> files;
};

// A refused image. what() is one line: the file, the key and what is wrong.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks an image file; throws ImageError before anything runs.
MachineImage load_image_file(const std::string& path);
// The same for JSON text already in memory; `name` is used in messages and
// memory files are looked up in `folder`.
MachineImage
load_image_text(const std::string& json_text, const std::string& name, const std::string& folder = ".");

// The folder a file lies in, as a path to open ("." for a bare name).
std::string folder_of(const std::string& path);

// Applies the pieces of `image` over its fill byte: the whole address space.
std::vector<uint8_t> flatten_memory(const MachineImage& image);

// Bytes of a file; gzip-compressed files are inflated. Throws std::runtime_error
// with the reason (no file name) when it cannot.
std::vector<uint8_t> read_memory_file(const std::string& path);
