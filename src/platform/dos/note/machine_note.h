// DOS keeps no record of what the report printed: the marks vanish at compile
// time (included by platform/note.h, found through this folder).
#pragma once

inline void machine_note(MachineNote, uint16_t) {}
