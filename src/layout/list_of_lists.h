// The DOS List of Lists (INT 21h AH=52h returns its address in ES:BX): the
// fields the report reads, as offsets from that address. DOS keeps some of
// them in front of it, so offsets may be negative.
#pragma once
#include <stdint.h>

constexpr int16_t lol_current_buffer_offset = -0x06; // -06h DOS 3+: segment of the current disk buffer
constexpr int16_t lol_first_mcb_offset = -0x02;      // -02h segment of the first memory control block
constexpr int16_t lol_buffer_info_offset = 0x12;     // 12h DOS 5+: far pointer to the disk buffer record,
                                                     //     whose first dword points to the first buffer
constexpr uint8_t buffer_record_in_hma_offset = 0x0C; // the record's byte: 1 = the buffers are in the HMA
constexpr int16_t lol_buffers_dos31_offset = 0x14;   // 14h disk buffers in the DOS 3.1 layout (read for DR-DOS)
constexpr int16_t lol_buffers_dos2_offset = 0x15;    // 15h disk buffers in the DOS 2 layout
constexpr int16_t lol_nul_device_offset = 0x22;      // 22h DOS 3.1+: the NUL device's header, first of the chain
constexpr int16_t lol_ext_memory_kb_offset = 0x45;   // 45h DOS 4+: extended memory in KB, as found at boot
