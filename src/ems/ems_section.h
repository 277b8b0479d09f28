// The expanded-memory section of the report: the status lines and the
// handle list of the LIM EMS driver behind INT 67h.
#pragma once
#include <stdint.h>

// Prints the whole section (only called with an EMS driver present). The
// first failing driver call ends it with the error line.
void ems_section();

// An empty line, then " EMS error <status> in function <NN>h - ... EMS info
// NOT available". Statuses 80h and 81h add their words and count twice.
void ems_error_line(uint8_t status, uint8_t function);

// The second half of the section: the handle table, the rule and the Free line.
void ems_handle_list();
