// The simulated machine hands each mark to RunOptions::on_note (included by
// platform/note.h, found through this folder).
#pragma once

void machine_note(MachineNote note, uint16_t value);
