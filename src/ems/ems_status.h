// The working values of one run of the EMS section, shared by its status
// half and its handle list, and the INT 67h call both halves make.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

// LIM EMS 4.0 hardware configuration array (INT 67h AX=5900h), five words.
struct HardwareConfig {
    uint16_t raw_page_paragraphs;   // 00h raw page size in paragraphs
    uint16_t alternate_register_sets; // 02h alternate mapping register sets
    uint16_t context_save_bytes;    // 04h size of the mapping-context save area
    uint16_t dma_register_sets;     // 06h DMA register sets
    uint16_t dma_channel_operation; // 08h 0 = normal
};
static_assert(sizeof(HardwareConfig) == 10, "AX=5900h fills 10 bytes");

struct EmsStatusRecord {
    uint8_t version;            // packed BCD, AL of AH=46h
    uint16_t total_pages;       // AH=42h DX, from 4.0 on AX=5901h DX (raw pages)
    uint16_t free_pages;        // AH=42h BX, from 4.0 on AX=5901h BX
    uint8_t nonvolatile_capable; // AH=52h AL=02h: 1 = non-volatile handles
    HardwareConfig config;
    uint16_t max_handles;       // AX=5402h BX; 255 for older drivers
};
extern EmsStatusRecord EmsStatus;
// The registers of the EMS calls: one record that each call sets up anew, so
// no function of the section keeps one on its stack.
extern Regs ems_regs;

constexpr uint16_t standard_page_paragraphs = 1024;  // 16 KB
constexpr uint16_t ems_handles_max = 255;

// The page size in KB: the raw page size in paragraphs over 64 (16 for the
// standard page and for drivers older than 4.0).
inline uint16_t ems_page_kb()
{
    return EmsStatus.config.raw_page_paragraphs >> 6;
}

// One INT 67h call with the function in r.ah, the driver filling `buffer`
// (ES:DI) when one is given. On a nonzero status writes the EMS error line
// naming AH as it was on entry, and returns false.
bool ems_call(Regs& r, void* buffer = nullptr, uint16_t size = 0);
