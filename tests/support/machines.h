// Whole machines that several test suites run: built on the image builder.
#pragma once
#include "support/image_builder.h"

// XMS with UMBs and the DOS link, an EMS 4.0 driver with named handles, the
// top of memory at 9FFFh (where the DOS block over the video area and ROM
// starts), a program and a free block in upper memory. With `dos_high`, DOS
// and its buffers are in the HMA, which the XMS driver then refuses.
ImageBuilder upper_memory_machine(bool dos_high);
