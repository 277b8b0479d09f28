// The owner-name and command-line columns of a memory-map row, and the name
// filter shared with the EMS handle list.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

// FFh when the last print_converted call printed nothing because its field is
// not a name (its first character, or any control character 01h..1Ch, is
// outside the file-name set); 0 otherwise.
extern uint8_t name_unprintable;

// Prints the name field at `text` in the program's own memory (at most `count`
// bytes, up to the first NUL), keeping only characters that DOS allows in
// file names; leaves name_unprintable.
void print_converted(const uint8_t* text, uint16_t count);
// The same for the eight-byte name field of the memory control block at `mcb`.
void print_mcb_name(uint16_t mcb);

// Four blanks and the name of the owner of the block at BlockWalk.mcb: a
// program's file name from its environment, a DOS area, a video buffer, a
// device or the MCB's own name. Sets BlockWalk.probe to the following block
// header.
void print_owner_name();
// The same for the row being printed, whose header row_header already holds,
// without the four blanks, which a row writes before any of its texts.
void print_owner_text();

// The first characters of the command tail (offset 80h) of the PSP at `psp`,
// only on the row of the owner's own PSP block.
void print_command_tail(uint16_t psp);
