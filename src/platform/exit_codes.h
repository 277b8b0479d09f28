// Exit codes of the program, on DOS and in the Linux build.
#pragma once
#include <stdint.h>

constexpr uint8_t exit_ok = 0;
constexpr uint8_t exit_no_386 = 1;          // DOS: the CPU is older than an 80386
constexpr uint8_t exit_bad_input = 2;       // Linux: a bad image or bad arguments
constexpr uint8_t exit_write_failed = 3;    // standard output refused a write
constexpr uint8_t exit_keys_ran_out = 4;    // Linux: the image has no key left to type
constexpr uint8_t exit_capture_failed = 5;  // ZEPCAP.EXE: the capture could not be written
constexpr uint8_t exit_stack_overflow = 6;  // DOS: the run went deeper than its stack
