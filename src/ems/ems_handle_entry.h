// One entry of the table that INT 67h AH=4Dh (get all handle pages) fills.
#pragma once
#include <stdint.h>

struct EmsHandleEntry {
    uint16_t handle;  // 00h EMS handle
    uint16_t pages;   // 02h logical pages allocated to it
};
static_assert(sizeof(EmsHandleEntry) == 4, "the driver writes 4 bytes per handle");
