// What the capture (ZEPCAP.EXE's recording layer) and the simulated machine
// that replays a capture must agree on: the DOS calls the replaying machine
// answers itself, from the image's memory, its standard output and its keys,
// and which the capture therefore keeps only as keys, not as calls; and the
// device information a console has.
#pragma once
#include <stdint.h>
#include "platform/machine.h"

// Standard output as the console: a character device (80h), special (10h),
// console output (02h) and input (01h), not at end of file (40h).
constexpr uint16_t console_device_info = 0x00D3;

// True for the INT 21h calls the machine serves itself: AH=06h console I/O
// and AH=07h key input (the image's keys), AH=35h get vector (its vector
// table), AH=40h write and AX=4400h/4401h device information on handle 1
// (its standard output), AH=4Ch exit.
inline bool served_by_machine(uint8_t vector, const Regs& in)
{
    if (vector != 0x21)
        return false;
    switch (in.ah) {
    case 0x06:
    case 0x07:
    case 0x35:
    case 0x4C:
        return true;
    case 0x40:
        return in.bx == 1;
    case 0x44:
        return in.bx == 1 && (in.al == 0x00 || in.al == 0x01);
    default:
        return false;
    }
}
