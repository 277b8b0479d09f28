// One row of the memory map for the block at BlockWalk.cursor: segment, owner,
// bytes, parent, type label, owner name and command line.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

// Worked out at the start of each row and read by the owner-name column.
// owner_psp and owner_env_mcb are 0 unless owner_is_program.
extern uint16_t owner_psp;         // the owner's PSP segment
extern uint16_t owner_env_mcb;     // its environment's header: environment segment - 1
extern uint8_t owner_is_program;   // the owner is a PSP with its INT 20h/27h and INT 21h bytes
extern int32_t block_bytes;        // size x 16

// The header of the block a row shows, read once by read_row_header: the
// rules look at its fields many times.
struct McbHeader {
    uint8_t signature;    // 00h
    uint16_t owner;       // 01h
    uint16_t size;        // 03h paragraphs
    uint8_t reserved[3];  // 05h
    uint8_t name[8];      // 08h
} __attribute__((packed));
extern McbHeader row_header;
void read_row_header(uint16_t mcb);

// The first two name bytes of row_header as one word, the first the low
// byte: DOS 4 and later name their system blocks SC and SD.
constexpr uint16_t sc_name = 'S' | 'C' << 8;
constexpr uint16_t sd_name = 'S' | 'D' << 8;
inline uint16_t row_name_word()
{
    uint16_t word;
    __builtin_memcpy(&word, row_header.name, sizeof word);
    return word;
}

// Prints the row without ending the line; prints nothing when the chain has
// ended (BlockWalk.chain_ended). Adds upper-memory blocks to MemoryTotals.
void print_block_row();

// True for the names that upper-memory loaders give the blocks they make:
// "UMB" followed by NUL, or "386M3" (386Max); `name` is a header's 8 bytes.
bool is_umb_name(const uint8_t* name);

// Four blanks and the name of the program whose PSP is at `psp`, as the row
// of its PSP's block shows it (the owners' table after the summary).
void print_program_name_of(uint16_t psp);
