// The DOS program segment prefix: the 256 bytes DOS puts in front of every
// program; the fields the report reads of its own PSP and of other programs',
// and the code bytes that mark a real one.
#pragma once
#include <stdint.h>

constexpr uint16_t psp_int20_offset = 0x00;        // 00h CD 20 (INT 20h) or CD 27 (INT 27h)
constexpr uint16_t psp_top_of_memory_offset = 0x02; // 02h segment just past the program's memory block
constexpr uint16_t psp_parent_offset = 0x16;       // 16h segment of the parent PSP
constexpr uint16_t psp_environment_offset = 0x2C;  // 2Ch segment of the environment block
constexpr uint16_t psp_int21_offset = 0x50;        // 50h CD 21 (INT 21h, RETF)
constexpr uint16_t psp_command_tail_offset = 0x80; // 80h length byte, text, carriage return
constexpr uint16_t psp_command_tail_text = 0x81;   // 81h the text, normally ended by 0Dh
constexpr uint16_t psp_last_offset = 0xFF;         // FFh last byte: DOS keeps the tail within the PSP

// The marker words as read little-endian.
constexpr uint16_t psp_code_int20 = 0x20CD;
constexpr uint16_t psp_code_int27 = 0x27CD;
constexpr uint16_t psp_code_int21 = 0x21CD;

constexpr uint8_t psp_command_tail_max = 128;
