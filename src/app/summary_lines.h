// The closing summary lines of the report: locations, DOS HMA usage, the
// XMS, UMB and extended memory totals, conventional memory and the drivers
// found missing.
#pragma once
#include <stdint.h>

// "HMA" for FFFFh, "ROM" from F000h on, "UMB" above the top of conventional
// memory, "CNV" otherwise.
const char* location_name(uint16_t segment);

// Writes the summary lines; the last one is left open for the closing prompt
// or the end of the run. Raises SystemFacts.shell_segment to the INT 2Eh
// segment and takes the XMS total out of SystemFacts.ext_total_kb.
void summary_lines();
