// The report driver: the whole run from the switch scan to exit.
#pragma once
#include <cstdint>
#include "app/short_text.h"
#include "platform/machine.h"

struct BlockWalkRecord {
    int32_t cursor;              // segment of the block header to show next
    FarAddress mcb;              // header the last row showed (offset 0)
    FarAddress probe;            // scratch: the block's first data paragraph, later the next header
    ShortText<4> segment_text;   // first column of the next row; empty = hex of its segment
    int32_t last_cnv_block;      // where the last conventional row began
    int32_t second_block;        // segment of the chain's second block, 0 until known
    uint8_t in_upper_memory;
    uint8_t chain_ended;
    uint8_t x_marker_seen;       // sticky
    uint8_t block_x_marked;
    uint8_t max386_seen;         // sticky
};
extern BlockWalkRecord BlockWalk;

// Signed 32-bit byte counts printed by the summary.
struct MemoryTotalsRecord {
    int32_t cnv_available_bytes;
    int32_t umb_total;
    int32_t umb_free;
    int32_t umb_largest;
};
extern MemoryTotalsRecord MemoryTotals;

[[noreturn]] void run_report();
