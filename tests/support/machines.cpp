// Whole machines shared by the golden reports and the fault loops.
#include "support/machines.h"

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
    if (dos_high)
        b.with_description("DOS 5 high, XMS with UMBs, EMS 4.0").with_dos_location(0x10).with_buffers_segment(0xFFFF);
    return b;
}
