// Memory managers, upper memory blocks, Windows and extended memory: the
// probe steps that ask the multiplex interrupt, DOS, the BIOS and the drivers.
#pragma once
#include <stdint.h>

// INT 2Fh AX=4300h/4310h. Sets xms_present and, with a driver, xms_entry
// (left as it was without one); returns xms_present.
bool xms_detect();
bool windows_std_real_mode();
bool windows_enhanced_mode();
// True when the driver owning INT 67h is named "EMMXXXX0". Stores nothing.
bool ems_detect();
// The EMS page frame segment, 0 when INT 67h AH=41h fails. Stores nothing.
uint16_t ems_page_frame();
// DOS 5 and later: true when the UMB link can be switched on; the link is
// set back to the state it had. Stores nothing.
bool dos_umb_link_test();
// Sets umb_link_ok and the final umb_present.
void umb_decision();
// Sets bios_config_ok, ext_avail_kb, ext_total_kb and xms_total_kb.
void probe_extended_memory();
