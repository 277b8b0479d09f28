// Memory managers, upper memory blocks, Windows and extended memory: the
// probe steps that ask the multiplex interrupt, DOS, the BIOS and the drivers.
#pragma once
#include <cstdint>

bool xms_detect();
bool windows_std_real_mode();
bool windows_enhanced_mode();
bool ems_detect();
uint16_t ems_page_frame();
bool dos_umb_link_test();
// Sets umb_link_ok and the final umb_present.
void umb_decision();
// Sets bios_config_ok, ext_avail_kb, ext_total_kb and xms_total_kb.
void probe_extended_memory();
