// The XMS section of the report: driver version and entry point, XMS
// problems, the A20 line, the HMA probe, the UMB lines and DOS = HIGH.
#pragma once

// Prints the section (only called with an XMS driver present) and leaves in
// SystemFacts the free total, largest block and free handles the summary
// prints. Asks for the HMA and gives it back at once.
void xms_section();
