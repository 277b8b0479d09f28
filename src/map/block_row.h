// One row of the memory map for the block at BlockWalk.cursor.
#pragma once
#include <cstdint>

void print_block_row();
