// The one source of every YES/NO answer of the report: a table of two
// three-character answers indexed by a flag (0 or 1).
#pragma once
#include <stdint.h>

extern const char yes_no_text[2][4];

// Writes label, then yes_no_text[flag], and ends the line through new_line.
// `flag` must be 0 or 1.
void yes_no_line(const char* label, uint8_t flag);
