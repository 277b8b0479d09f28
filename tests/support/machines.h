// Whole machines that several test suites run: built on the image builder.
#pragma once
#include "support/image_builder.h"

// XMS with UMBs and the DOS link, an EMS 4.0 driver with named handles, the
// top of memory at 9FFFh (where the DOS block over the video area and ROM
// starts), a program and a free block in upper memory. With `dos_high`, DOS
// and its buffers are in the HMA, which the XMS driver then refuses.
ImageBuilder upper_memory_machine(bool dos_high);

// The heaviest honest runs, which the hostile tests' bounds must let through.
// The probe's longest stretch without output: a 64 KB environment with no
// double zero, searched for OS, VER and COMSPEC (DR-DOS and a 4DOS shell)
// and for the program's own name; into a file.
ImageBuilder heaviest_probe_machine();
// The most rows: a header of size 0 in every paragraph of 32K, into a file.
// A header followed by another shows the second, so a row stands for every
// other paragraph.
ImageBuilder most_rows_machine();
