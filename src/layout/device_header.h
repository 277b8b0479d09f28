// The header that starts every DOS device driver: the fields the report reads.
#pragma once
#include <stdint.h>

constexpr uint16_t device_next_offset = 0x00;      // 00h far pointer to the next driver, FFFFh:FFFFh last
constexpr uint16_t device_attribute_offset = 0x04; // 04h attribute word, bit 15 = character device
constexpr uint16_t device_strategy_offset = 0x06;  // 06h offset of the strategy routine
constexpr uint16_t device_interrupt_offset = 0x08; // 08h offset of the interrupt routine
constexpr uint16_t device_name_offset = 0x0A;      // 0Ah character device: 8-byte name, blank-padded
constexpr uint16_t device_name_length = 8;
