// The DOS memory control block: the 16-byte header in front of every block of
// memory DOS hands out. Field offsets, and readers through the platform layer.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

constexpr uint16_t mcb_signature_offset = 0x00;  // 00h 'M' inside a chain, 'Z' last
constexpr uint16_t mcb_owner_offset = 0x01;      // 01h owning PSP, 0 = free, or a system code
constexpr uint16_t mcb_size_offset = 0x03;       // 03h size in paragraphs, header not counted
constexpr uint16_t mcb_reserved_offset = 0x05;   // 05h..07h reserved (X marker on DR-DOS UMBs)
constexpr uint16_t mcb_name_offset = 0x08;       // 08h..0Fh owner name, NUL-padded
constexpr uint16_t mcb_name_length = 8;

constexpr uint8_t mcb_signature_middle = 'M';
constexpr uint8_t mcb_signature_last = 'Z';
// DOS 4 and later, and DR-DOS, head each device driver inside their system
// block with a sub-block of the same shape: 'D', then the owner word.
constexpr uint8_t mcb_signature_device = 'D';

inline bool is_header_signature(uint8_t b)
{
    return b == mcb_signature_middle || b == mcb_signature_last;
}
inline uint8_t mcb_signature(uint16_t mcb) { return machine_byte(mcb, mcb_signature_offset); }
inline uint16_t mcb_owner(uint16_t mcb) { return machine_word(mcb, mcb_owner_offset); }
inline uint16_t mcb_size(uint16_t mcb) { return machine_word(mcb, mcb_size_offset); }
inline uint8_t mcb_name_byte(uint16_t mcb, uint16_t i)
{
    return machine_byte(mcb, mcb_name_offset + i);
}
inline FarAddress mcb_name(uint16_t mcb) { return FarAddress{mcb_name_offset, mcb}; }
