// Marks the report makes as it prints a map row, an EMS handle row, a few
// answers it shows but keeps in no record, and the help screen, for a
// platform that keeps what was printed as data (the Linux command's --json
// and --html). The hosted builds define ZEPLOD_NOTES: the simulated machine
// (host/sim) hands each mark to RunOptions::on_note. On DOS machine_note is
// an empty inline function, so that ZEPLOD.EXE has not one byte of it.
#pragma once
#include <stdint.h>

enum MachineNote : uint8_t {
    note_row,            // a map row starts; value: its MCB segment
    note_label,          // its type label starts
    note_name,           // the text after the label (owner name and the like) starts
    note_tail,           // the command line starts
    note_row_end,        // the row's text ends
    note_ems_handle,     // an EMS handle row starts; value: the handle
    note_ems_pages,      // value: its pages
    note_ems_name,       // its name column starts
    note_ems_end,        // its text ends
    note_ems_error,      // the EMS error line; value: status << 8 | function
    note_a20,            // the A20 line; value: 1 enabled, 0 not, FFFFh the driver's error
    note_hma_granted,    // the HMA request; value: 1 granted, 0 refused
    note_dos_hma_bytes,  // the DOS HMA usage line; value: the bytes it shows
    note_help,           // the help screen starts: the run shows no machine
    note_owner_line,     // a line of the owners' table starts; value: its slot of OwnerTotals
    note_owner_name,     // its name column starts
    note_owner_end,      // its text ends
};

#ifdef ZEPLOD_NOTES
void machine_note(MachineNote note, uint16_t value);
#else
inline void machine_note(MachineNote, uint16_t) {}
#endif
