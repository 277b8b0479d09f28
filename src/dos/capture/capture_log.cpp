// The record of ZEPCAP.EXE's run: entries kept in a far buffer in the free
// part of the program's own memory block, past its stack. Writes nowhere else.
#include "dos/capture/capture.h"
#include "dos/dos_low.h"
#include "layout/mcb.h"

extern "C" char __stack_top[];  // the linker script: the offset just past the stack

// One segment's worth of whole paragraphs; a test build makes it tiny to
// see the overflow.
#ifndef ZEPCAP_LOG_MAX_BYTES
#define ZEPCAP_LOG_MAX_BYTES 0xFFF0
#endif
constexpr uint16_t log_max_bytes = ZEPCAP_LOG_MAX_BYTES;

static uint16_t log_segment;
static uint16_t capacity;
static uint16_t used;
static bool overflowed;

static void far_put(uint16_t offset, uint8_t value)
{
    asm volatile("movw %0, %%fs\n\t"
                 "movb %1, %%fs:(%2)"
                 :
                 : "r"(log_segment), "q"(value), "r"(static_cast<uint32_t>(offset))
                 : "memory");
}

void log_put(const void* bytes, uint16_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (uint16_t i = 0; i < count; ++i)
        far_put(static_cast<uint16_t>(used + i), p[i]);
    used = static_cast<uint16_t>(used + count);
}

// DOS gave the program the largest free block (the MZ header asks for all
// of it); the block's memory control block, just below the PSP, says where
// it ends.
void log_start()
{
    const uint16_t psp = dos_psp_segment;
    const uint16_t first = static_cast<uint16_t>(psp + (dos_near_offset(__stack_top) + 15u) / 16u);
    const uint16_t end = static_cast<uint16_t>(psp + mcb_size(static_cast<uint16_t>(psp - 1)));
    log_segment = first;
    const uint16_t paragraphs = end > first ? static_cast<uint16_t>(end - first) : 0;
    capacity = paragraphs >= log_max_bytes / 16 ? log_max_bytes : static_cast<uint16_t>(paragraphs * 16);
    used = 0;
    overflowed = false;
}

bool log_entry(LogKind kind, uint8_t number, uint16_t length)
{
    const uint32_t need = sizeof(LogHeader) + static_cast<uint32_t>(length);
    if (overflowed || used + need > capacity) {
        overflowed = true;
        return false;
    }
    const LogHeader h = {static_cast<uint8_t>(kind), number, length};
    log_put(&h, sizeof h);
    return true;
}

bool log_overflowed()
{
    return overflowed;
}

uint16_t log_capacity()
{
    return capacity;
}

uint16_t log_used()
{
    return used;
}

uint8_t log_byte(uint16_t at)
{
    return machine_byte(log_segment, at);
}

void log_read(uint16_t at, void* into, uint16_t count)
{
    uint8_t* p = static_cast<uint8_t*>(into);
    for (uint16_t i = 0; i < count; ++i)
        p[i] = log_byte(static_cast<uint16_t>(at + i));
}
