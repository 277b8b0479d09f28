// Marks the report makes as it prints a map row or an EMS handle row, for a
// platform that keeps what was printed as data (the Linux command's --json
// and --html). Each platform's folder note/ gives machine_note: on DOS an
// empty inline function, so that ZEPLOD.EXE has not one byte of it.
#pragma once
#include <stdint.h>

enum MachineNote : uint8_t {
    note_row,          // a map row starts; value: its MCB segment
    note_label,        // its type label starts
    note_name,         // the text after the label (owner name and the like) starts
    note_tail,         // the command line starts
    note_row_end,      // the row's text ends
    note_ems_handle,   // an EMS handle row starts; value: the handle
    note_ems_pages,    // value: its pages
    note_ems_name,     // its name column starts
    note_ems_end,      // its text ends
};

#include "machine_note.h"
