// The BIOS data area at segment 0040h: the fields the report reads.
#pragma once
#include <stdint.h>

constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t bios_memory_kb_offset = 0x13;      // 13h word: conventional memory in KB (INT 12h)
constexpr uint16_t bios_screen_columns_offset = 0x4A; // 4Ah word: text columns
constexpr uint16_t bios_regen_bytes_offset = 0x4C;    // 4Ch word: size of the video buffer in bytes
constexpr uint16_t bios_crtc_port_offset = 0x63;      // 63h word: I/O base of the display controller
constexpr uint16_t bios_screen_rows_offset = 0x84;    // 84h byte: text rows minus one (EGA and later)

// The display controller's base port of a monochrome adapter (3D4h for colour).
constexpr uint16_t bios_mono_crtc_port = 0x03B4;
