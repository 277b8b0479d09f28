// The records every part of the report shares, each a single instance that
// lives for the whole run: what the probe learned (SystemFacts), the pager's
// state (PagerState), the walk over the memory control blocks (BlockWalk) and
// the byte counts the summary prints (MemoryTotals). Defined in records.cpp.
// Flags hold exactly 0 or 1: some sections index a two-entry table with them.
#pragma once
#include <stdint.h>
#include "core/short_text.h"
#include "platform/machine.h"

// Everything the probe learns about the machine; filled once by probe_system,
// a few fields adjusted later by the rows, the XMS section and the summary.

struct SystemFactsRecord {
    // DOS identity
    uint8_t dos_major;
    uint8_t dos_minor;
    uint8_t dos_location_flags;      // DH of INT 21h AX=3306h: dos_location_rom, dos_location_hma
    ShortText<5> dos_version_text;
    const char* dos_name;            // "MS-DOS", "FreeDOS", "DR-DOS" or "NW-DOS"
    const char* dos_tag;             // "[MS-DOS] " and the like, 9 characters ("[FreeDOS] " 10)
    uint8_t dr_dos;                  // DR-DOS or NW-DOS

    // Command shell
    uint16_t int2e_segment;
    uint16_t shell_segment;
    const char* shell_tag;           // "[COMMAND]", "[4DOS]" or "[NDOS]   "
    uint8_t shell4_present;
    uint16_t shell4_version;         // low byte major, high byte minor
    uint16_t shell4_psp;
    ShortText<79> comspec;
    ShortText<79> own_name;          // "\NAME.EXE" from the program's own MCB
    uint8_t mcb_names_valid;

    // DOS structures
    uint16_t own_psp;
    uint16_t top_of_cnv;             // end of the conventional chain: see probe_system
    uint16_t own_top;                // word 02h of the own PSP
    FarAddress lol;                  // List of Lists
    uint16_t first_mcb;
    uint16_t first_mcb_owner;
    uint16_t dos_buffers_segment;    // FFFFh = in the HMA
    uint8_t dos_buffers_low;         // the buffer record says: not in the HMA
    uint16_t block_search_step;      // 400h paragraphs

    // Memory managers and extended memory
    uint8_t xms_present;
    FarAddress xms_entry;
    uint16_t xms_result;
    uint8_t xms_error;
    uint16_t xms_version;            // packed BCD
    uint16_t xms_revision;           // packed BCD
    uint8_t hma_exists;
    uint32_t xms_free_kb;  // AH=88h of a 3.0 driver counts past 64 MB
    uint32_t xms_largest_kb;
    uint16_t xms_free_handles;
    uint8_t umb_via_xms;
    uint8_t umb_present;
    uint8_t umb_link_ok;
    uint8_t ems_present;
    uint16_t ems_frame_segment;
    uint8_t windows_std_real;
    uint8_t windows_enhanced;
    uint8_t bios_config_ok;
    uint16_t ext_avail_kb;
    uint16_t ext_total_kb;
    uint32_t xms_total_kb;

    // Display
    uint8_t mono_display;
};
extern SystemFactsRecord SystemFacts;

// The bits of SystemFacts.dos_location_flags. The report tests the whole
// byte for equality: 18h, ROM and HMA both, is neither.
constexpr uint8_t dos_location_rom = 0x08;  // DOS runs from ROM
constexpr uint8_t dos_location_hma = 0x10;  // DOS (its buffers) in the high memory area

constexpr uint16_t block_search_step_paragraphs = 0x0400;

// The pager: written by the switch scan, setup_output and every line-ending writer.
struct PagerStateRecord {
    uint8_t line_count;      // number of the next line on the page, wraps at 256
    uint8_t page_number;     // number the next page header shows
    uint16_t page_length;    // lines per page, 24..59, or 55 with /L
    uint16_t screen_columns; // BIOS text columns
    uint8_t stdout_info;     // device-information byte of handle 1 at start
    uint8_t redirected;      // standard output is not the console
    uint8_t pausing;         // page breaks are made (cleared by /N)
    uint8_t long_pages;      // /L
    uint8_t no_conversion;   // /C
    uint8_t programs;        // /P: the table of each owner's memory after the summary
};
extern PagerStateRecord PagerState;

// The walk over the memory control blocks, shared by the driver and the block map.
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
    uint16_t scanned_env;        // the environment whose variables were scanned last (0: none)
    uint16_t scanned_env_end;    // the offset past them, where the program's path may follow
};
extern BlockWalkRecord BlockWalk;

// Signed 32-bit byte counts filled by the driver and the block rows, printed
// by the summary.
struct MemoryTotalsRecord {
    int32_t cnv_available_bytes;
    int32_t umb_total;
    int32_t umb_free;
    int32_t umb_largest;
};
extern MemoryTotalsRecord MemoryTotals;

// What each owner holds, in bytes, counted by the rows as they print: in
// conventional memory every block with its header (and the areas below the
// first block for DOS), in upper memory the blocks the UMB figures count, as
// they count them. Slot 0 is DOS and the system areas, slot 1 free memory,
// the others programs by their PSP in the order met, but for the last: once
// the map reaches it, it takes every further program, as owner_others. The
// owners' table clears a program's owner once it has shown its line.
// Few enough that the owners' table (8 lines and one a slot, the fixed
// ones included, at most 24) fits on a page of its own.
constexpr uint8_t owner_slots = 18;
constexpr uint8_t owner_slot_system = 0;
constexpr uint8_t owner_slot_free = 1;
constexpr uint8_t owner_slot_first_program = 2;
constexpr uint16_t owner_others = 0xFFFF;
struct OwnerTotalsRecord {
    uint16_t owner[owner_slots];         // the PSP; 0 in slots 0 and 1
    uint8_t used;                        // slots in use, the two fixed ones included
    int32_t cnv_bytes[owner_slots + 1];  // the last: all slots together
    int32_t umb_bytes[owner_slots + 1];
};
extern OwnerTotalsRecord OwnerTotals;

// Every record back to its start value, and the output buffer emptied, so
// that a run never depends on what an earlier run in the same process left
// (one that ended by an exception included). A run does it in two halves:
// first the output and the pager, which the switch scan sets and the help
// screen uses; after the scan the rest, which only the report touches:
// ZEPLOD.EXE lays those records over the scan's code and the help texts
// (src/dos/zeplod.ld).
void reset_records();
void reset_output_records();
void reset_map_records();
