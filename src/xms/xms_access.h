// Calls into the XMS driver's far entry point; each stores its results in
// SystemFacts and nothing else. Without a driver no call is made.
#pragma once
#include <stdint.h>

// The error codes of the XMS standard (in BL) that the report tells apart.
// Codes from 80h on are errors; below that BL holds no error.
constexpr uint8_t xms_first_error = 0x80;
constexpr uint8_t xms_not_implemented = 0x80;
constexpr uint8_t xms_vdisk_detected = 0x81;
constexpr uint8_t xms_general_error = 0x8E;
constexpr uint8_t xms_unrecoverable = 0x8F;
constexpr uint8_t xms_hma_in_use = 0x91;
constexpr uint8_t xms_all_memory_allocated = 0xA0;
constexpr uint8_t xms_all_handles_allocated = 0xA1;
constexpr uint8_t xms_first_umb_code = 0xAE;  // AEh..B5h: the UMB request's own answers

// Result 1 and error 0, or result 0 and error 80h without a driver; true
// when a driver is present.
bool xms_ready();
// Function 00h: version, revision and the HMA flag (DL), all 0 without a driver.
void xms_get_version();
// Function 01h with DX = size; the error code is kept only when BL >= 80h.
void xms_request_hma(uint16_t size);
// Function 02h; the error code is kept only when BL >= 80h.
void xms_release_hma();
// Function 07h: result 1 while the A20 line is enabled; BL always kept.
void xms_query_a20();
// Free and largest in KB (xms_free_kb, xms_largest_kb; DX in xms_result):
// function 88h of a 3.0 driver, else (or when refused) 08h; then a 1 KB
// probe block (09h) to read the free handle count (0Eh); the block is freed
// (0Ah) whenever it was allocated.
void xms_query_free();
// The KB of extended memory up to the highest address a 3.0 driver gives
// (function 88h, ECX + 1 - 1 MB); 0 without one or when it refuses.
uint32_t xms_highest_kb();
// Function 10h for FFFFh paragraphs, more than upper memory holds, so that
// only the driver's answer code is learned; nothing is allocated.
void xms_probe_umb();
// The driver implements the UMB request (its error code is not 80h).
bool xms_umb_answered();
// The driver answered the UMB request with a UMB status code (AEh and above).
bool xms_umb_reported();
