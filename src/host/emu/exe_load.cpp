// DOS's loader for an MZ program: header, relocations, start registers.
#include "host/emu/exe_load.h"
#include "host/image/memory_file.h"
#include "host/text/safe_text.h"

#include <cstdio>

namespace {

// Reads a little-endian word, low byte first, as the MZ header stores it. No bounds check here:
// the caller must have made sure that `at` + 1 lies inside `b`.
uint16_t word_of(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

// 10h paragraphs of PSP, the module rounded up to whole paragraphs, then the minimum memory: a
// module of 1234h bytes with a minimum of 20h needs 10h + 124h + 20h = 154h.
uint32_t DosExe::paragraphs_needed() const
{
    return 0x10u + (module.size() + 15) / 16 + min_paragraphs;
}

DosExe parse_exe(const std::vector<uint8_t>& file)
{
    // The header words read below end before 1Ch, so this size test, made first, covers them as
    // well as the two signature bytes.
    if (file.size() < 0x1C || file[0] != 'M' || file[1] != 'Z')
        throw ExeError("no MZ header");
    // `last_page` counts the bytes used in the final 512-byte page, 0 meaning a full one: 3 pages
    // with 100h in the last give 1536 - 256 = 1280 bytes.
    const uint16_t last_page = word_of(file, 0x02), pages = word_of(file, 0x04);
    const uint16_t relocation_count = word_of(file, 0x06), header_paragraphs = word_of(file, 0x08);
    const uint16_t relocation_table = word_of(file, 0x18);
    // The file's size as the header gives it: the last page may be partial.
    const uint32_t image_bytes = pages * 512u - (last_page ? 512u - last_page : 0u);
    const uint32_t header_bytes = header_paragraphs * 16u;
    // Keeps header_bytes <= image_bytes <= file size, which the two iterators of the assign below
    // rely on. File bytes past image_bytes do not enter the module.
    if (pages == 0 || image_bytes > file.size() || header_bytes > image_bytes)
        throw ExeError("the header's sizes do not fit the file");
    // Four bytes an entry; checked before the loop so that word_of stays inside the file.
    if (relocation_table + relocation_count * 4u > file.size())
        throw ExeError("the relocation table runs past the file");
    DosExe exe;
    exe.module.assign(file.begin() + header_bytes, file.begin() + image_bytes);
    for (uint32_t i = 0; i < relocation_count; ++i)
        exe.relocations.emplace_back(word_of(file, relocation_table + i * 4u),
                                     word_of(file, relocation_table + i * 4u + 2));
    exe.min_paragraphs = word_of(file, 0x0A);
    exe.ss = word_of(file, 0x0E);
    exe.sp = word_of(file, 0x10);
    exe.ip = word_of(file, 0x14);
    exe.cs = word_of(file, 0x16);
    return exe;
}

DosExe read_exe_file(const std::string& path)
{
    // A DOS program loads into at most the first megabyte.
    constexpr size_t exe_bytes_max = 1u << 20;
    std::string text;
    try {
        text = read_text_file(path, exe_bytes_max);
    } catch (const FileError& e) {
        // A read failure becomes an ExeError, so callers handle one type for an unreadable file
        // and a malformed one.
        throw ExeError("cannot read " + path + ": " + e.what());
    }
    return parse_exe(std::vector<uint8_t>(text.begin(), text.end()));
}

namespace {

// The refusal for a block of `block` paragraphs at the MCB before `psp`.
std::string refusal(const DosExe& exe, uint16_t psp, uint16_t block)
{
    if (psp != 0 && block >= exe.paragraphs_needed())
        return "";
    return "the program's memory block (" + hex4(block) + " paragraphs at " + hex4(psp - 1u) +
           ") is smaller than the " + hex4(exe.paragraphs_needed()) + " paragraphs DOS needs to load it";
}

// A byte of the image as its pieces lay it, without laying the whole.
uint8_t image_byte(const MachineImage& image, uint32_t at)
{
    // Backwards, because flatten_memory lays later pieces over earlier ones: the last piece that
    // covers the byte decides it.
    for (auto p = image.memory.rbegin(); p != image.memory.rend(); ++p) {
        uint32_t start = p->segment * 16u + p->offset;
        if (at >= start && at - start < p->bytes.size())
            return p->bytes[at - start];
    }
    return image.fill;
}

}  // namespace

std::string exe_refusal(const MachineImage& image, const DosExe& exe)
{
    // The MCB is the paragraph before the PSP, with the block's size at offset 3: for PSP 0192h
    // that is linear 1913h.
    const uint32_t size_at = (image.psp - 1u) * 16u + 3;
    return refusal(exe,
                   image.psp,
                   static_cast<uint16_t>(image_byte(image, size_at) | image_byte(image, size_at + 1) << 8));
}

LoadedExe load_exe(const DosExe& exe, uint16_t psp, std::vector<uint8_t>& memory)
{
    const uint32_t mcb = (psp - 1u) * 16u;
    const uint16_t block = static_cast<uint16_t>(memory[mcb + 3] | memory[mcb + 4] << 8);
    // Tested before the first write, so a refused program leaves `memory` as it was.
    const std::string why = refusal(exe, psp, block);
    if (!why.empty())
        throw ExeError(why);
    const uint16_t load_segment = static_cast<uint16_t>(psp + 0x10);
    const uint32_t first = load_segment * 16u;
    // DOS gives the module whole paragraphs, and the minimum memory after them.
    const uint32_t module_paragraphs = (static_cast<uint32_t>(exe.module.size()) + 15u) / 16u;
    // With PSP 0192h, `first` is 1A20h; a module of 1234h bytes and a minimum of 20h paragraphs
    // end at 1A20h + 1440h = 2E60h.
    const uint32_t end = first + (module_paragraphs + exe.min_paragraphs) * 16u;
    if (end > memory.size())
        throw ExeError("the program would run past the end of memory");
    std::copy(exe.module.begin(), exe.module.end(), memory.begin() + first);
    // Must follow the copy, as it patches the module in place: each listed word is a segment
    // relative to the module, so 0010h becomes 01B2h when loaded at 01A2h.
    for (const auto& r : exe.relocations) {
        uint32_t at = (static_cast<uint16_t>(load_segment + r.second)) * 16u + r.first;
        uint16_t v = static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
        v = static_cast<uint16_t>(v + load_segment);
        memory[at] = static_cast<uint8_t>(v);
        memory[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    // The header's cs and ss are relative to the load segment and are made absolute here; ip and
    // sp are offsets and stay as they are.
    return LoadedExe{static_cast<uint16_t>(load_segment + exe.cs),
                     exe.ip,
                     static_cast<uint16_t>(load_segment + exe.ss),
                     exe.sp,
                     first,
                     end};
}
