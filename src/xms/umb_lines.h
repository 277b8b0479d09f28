// Whether upper memory blocks can be had, and through which interface.
#pragma once

// One line (UMB = Implemented), or three when UMBs exist: the XMS functions
// reached through INT 2Fh and the DOS link of INT 21h. Prints the probe's
// facts only; calls no driver.
void umb_lines();
