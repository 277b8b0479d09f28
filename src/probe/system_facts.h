// Everything the probe learns about the machine, in one record that lives for
// the whole run. Flags hold exactly 0 or 1: some sections index a two-entry
// table with them.
#pragma once
#include <cstdint>
#include "app/short_text.h"
#include "platform/machine.h"

struct SystemFactsRecord {
    // DOS identity
    uint8_t dos_major;
    uint8_t dos_minor;
    uint8_t dos_location_flags;      // 08h DOS in ROM, 10h DOS (its buffers) in the HMA
    ShortText<5> dos_version_text;
    const char* dos_name;            // "MS-DOS", "DR-DOS" or "NW-DOS"
    const char* dos_tag;             // "[MS-DOS] " and the like, 9 characters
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
    uint16_t top_of_cnv;             // word 02h of the own PSP
    FarAddress lol;                  // List of Lists
    uint16_t first_mcb;
    uint16_t first_mcb_owner;
    uint16_t dos_buffers_segment;    // FFFFh = in the HMA
    uint16_t block_search_step;      // 400h paragraphs

    // Memory managers and extended memory
    uint8_t xms_present;
    FarAddress xms_entry;
    uint16_t xms_result;
    uint8_t xms_error;
    uint16_t xms_version;            // packed BCD
    uint16_t xms_revision;           // packed BCD
    uint8_t hma_exists;
    uint16_t xms_free_kb;
    uint16_t xms_largest_kb;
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
    uint16_t xms_total_kb;

    // Display
    uint8_t mono_display;
};
extern SystemFactsRecord SystemFacts;

constexpr uint16_t block_search_step_paragraphs = 0x0400;

// Fills SystemFacts, resets BlockWalk and MemoryTotals, computes the page
// geometry and puts the walk's cursor on the first memory control block.
void probe_system();
