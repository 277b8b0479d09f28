// Block location: puts BlockWalk.cursor on a memory control block header,
// skipping video memory and ROM in upper memory, and notices the chain's end.
#pragma once
#include <stdint.h>

// True when segment s holds a header signature, 'M' or 'Z'.
bool is_header(uint16_t s);

// True when segment s holds a header signature and the paragraph just past
// that block (s + size + 1, modulo 10000h) holds one too, below FFF0h.
bool is_chain_link(uint16_t s);

// Moves the cursor forward onto the next block header; sets BlockWalk.mcb,
// BlockWalk.probe and the X-marker flags; sets BlockWalk.chain_ended when no
// block can be shown.
void locate_block();
