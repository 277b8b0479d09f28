// Host tool: wraps the flat image of ZEPLOD.EXE in an MZ header. The image is
// linked at offset 100h of the PSP's segment; its last two bytes hold the
// offset just past the stack (see src/dos/zeplod.ld) and are dropped.
//
// Usage: mkexe IMAGE.BIN OUT.EXE
//
// DOS loads the image at the load segment = PSP + 10h, so relative segment
// FFF0h is the PSP itself: CS = SS = PSP, IP = 0100h, SP = the stack top, as
// in a .COM program, but with no relocations and an MZ header, which lets
// the program ask DOS for the memory past the image (BSS and stack) and
// still take the whole block up to the top of memory.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr uint32_t header_bytes = 32;        // 2 paragraphs, room for 1Ch bytes of fields
constexpr uint32_t image_offset = 0x100;     // where the image lands in the PSP's segment
constexpr uint16_t psp_relative_segment = 0xFFF0;

void put_word(std::vector<uint8_t>& out, uint32_t at, uint16_t value)
{
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkexe IMAGE.BIN OUT.EXE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mkexe: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (image.size() < 2) {
        std::fprintf(stderr, "mkexe: %s is too short to hold the memory-end trailer\n", argv[1]);
        return 1;
    }
    const uint32_t memory_end = image[image.size() - 2] | image[image.size() - 1] << 8;
    image.resize(image.size() - 2);
    const uint32_t image_end = image_offset + static_cast<uint32_t>(image.size());
    if (memory_end < image_end || memory_end > 0xFFFE || memory_end % 2 != 0) {
        std::fprintf(stderr, "mkexe: memory end %04Xh does not fit an image ending at %05Xh\n",
                     memory_end, image_end);
        return 1;
    }

    const uint32_t file_bytes = header_bytes + static_cast<uint32_t>(image.size());
    const uint16_t bss_and_stack_paragraphs = static_cast<uint16_t>((memory_end - image_end + 15) / 16);

    std::vector<uint8_t> exe(header_bytes, 0);
    exe[0x00] = 'M';
    exe[0x01] = 'Z';
    put_word(exe, 0x02, static_cast<uint16_t>(file_bytes % 512));        // bytes in the last page
    put_word(exe, 0x04, static_cast<uint16_t>((file_bytes + 511) / 512)); // pages, the last one counted
    put_word(exe, 0x06, 0);                                               // relocations
    put_word(exe, 0x08, header_bytes / 16);                               // header paragraphs
    put_word(exe, 0x0A, bss_and_stack_paragraphs);                        // minimum memory past the image
    put_word(exe, 0x0C, 0xFFFF);                                          // maximum: the whole block
    put_word(exe, 0x0E, psp_relative_segment);                            // SS
    put_word(exe, 0x10, static_cast<uint16_t>(memory_end));               // SP
    put_word(exe, 0x12, 0);                                               // checksum, unused by DOS
    put_word(exe, 0x14, image_offset);                                    // IP
    put_word(exe, 0x16, psp_relative_segment);                            // CS
    put_word(exe, 0x18, 0x1C);                                            // relocation table offset
    put_word(exe, 0x1A, 0);                                               // overlay number
    exe.insert(exe.end(), image.begin(), image.end());

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "mkexe: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%s: %u bytes (image %u bytes, memory 0100h..%04Xh of its segment)\n", argv[2],
                static_cast<unsigned>(exe.size()), static_cast<unsigned>(image.size()), memory_end);
    return 0;
}
