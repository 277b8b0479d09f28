// Whole machines shared by the golden reports, the fault loops, the hostile
// tests' bounds and the emulated runs.
#include "support/machines.h"

#include <algorithm>
#include <string>
#include <vector>

// Each function hands a list of blocks to an ImageBuilder and returns the builder, so a caller can
// still change the machine before build(). Sizes are in paragraphs, and a block takes one more for
// its header. The two heavy machines set the chain first, then ask block_segment() where a block
// landed and write raw bytes there.
ImageBuilder upper_memory_machine(bool dos_high)
{
    XmsSetup xms;
    xms.a20_enabled = true;
    xms.hma_free = !dos_high;
    xms.umb_error = 0xB1;  // UMB functions present, none free
    xms.free_kb = 10240;
    xms.largest_kb = 10240;
    xms.free_handles = 28;
    EmsSetup ems;
    ems.total_pages = 0x0100;
    ems.free_pages = 0x00A0;
    ems.max_handles = 64;
    ems.handles = {{0x0000, 0x0018, ""}, {0x0001, 0x0040, "VDISK"}, {0x0002, 0x0020, ""}};
    std::vector<Block> chain = default_chain();
    // The next header is this one plus 1 plus the size: 9FFFh + 1 + 2800h = C800h. The chain ends
    // at E000h, the default EMS frame segment.
    chain.push_back(dos_block(0x2800, "SC"));                           // 9FFF: up to C800
    chain.push_back(program_block("MOUSE", 0x0400, "COMMAND", " /Y"));  // C800
    chain.push_back(free_block(0x13FE));                                // CC01: up to E000
    ImageBuilder b;
    b.with_chain(chain)
        .with_top_of_memory(0x9FFF)
        .with_bios_ext_memory(0)
        .with_xms(xms)
        .with_ems(ems)
        .answer_int(0x21, {{"ax", 0x5803}}, {{"cf", 0}})
        .answer_int(0x2F, {{"ax", 0x4A01}}, {{"di", 0xB4E0}, {"cf", 0}});
    // Goes together with hma_free = false above: DOS holds the HMA, so the XMS driver must refuse
    // it.
    if (dos_high)
        b.with_description("DOS 5 high, XMS with UMBs, EMS 4.0").with_dos_location(0x10).with_buffers_segment(0xFFFF);
    return b;
}

ImageBuilder heaviest_probe_machine()
{
    std::vector<uint8_t> no_end(0xFFF0, 'A');
    const std::string dr_dos = "OS=DRDOS";
    std::copy(dr_dos.begin(), dr_dos.end(), no_end.begin());
    // The only zero has an 'A' after it, so no double zero ends the strings.
    no_end[dr_dos.size()] = 0;
    std::vector<Block> chain = default_chain();
    chain[3].paragraphs = 0x0FFF;
    ImageBuilder b;
    b.with_chain(chain)
        .answer_int(0x2F, {{"ax", 0xD44D}}, {{"ax", 0x44DD}, {"bx", 0x0304}, {"cx", 0x0305}})
        .with_device_info(0x0002);
    // The own header follows the environment's 0FFFh paragraphs, so this is their first paragraph,
    // past the environment's header; FFF0h bytes fill them exactly.
    uint16_t env = static_cast<uint16_t>(b.block_segment("ZEPLOD") - 0x0FFF);
    b.with_bytes(env, 0, no_end);
    return b;
}

ImageBuilder most_rows_machine()
{
    std::vector<uint8_t> headers(0x1000 * 16, 0);  // a segment's worth
    // The other 15 bytes stay zero: owner 0 and size 0, which puts the next header one paragraph
    // on.
    for (size_t i = 0; i < headers.size(); i += 16)
        headers[i] = 'M';
    std::vector<Block> chain = {dos_block(0x00B0, "SD"), program_block("COMMAND", 0x00B8, "COMMAND"),
                                env_block("COMMAND", {"COMSPEC=C:\\COMMAND.COM"}, "", 0x0010),
                                free_block(0x7FFF), env_block("ZEPLOD", {"A=B"}, "C:\\ZEPLOD.EXE"), own_block()};
    ImageBuilder b;
    b.with_chain(chain).with_device_info(0x0002);
    // Header of the free block: 0304h + B9h (COMMAND) + 11h (its environment) = 03CEh. The eight
    // writes below cover 8000h paragraphs, up to the next real header at 83CEh.
    const uint16_t first_free = static_cast<uint16_t>(b.block_segment("COMMAND") + 0xB9 + 0x11);
    for (uint16_t s = 0; s < 0x8000; s += 0x1000)
        b.with_bytes(static_cast<uint16_t>(first_free + s), 0, headers);
    return b;
}
