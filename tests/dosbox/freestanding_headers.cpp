// Compiled with the DOS flags by the test dos_headers_freestanding: the
// headers report code may use must be found.
#include <stddef.h>
#include <stdint.h>

static_assert(sizeof(size_t) == 4 && sizeof(uint16_t) == 2, "the DOS build's sizes");
uint16_t pair_of_words[2];
