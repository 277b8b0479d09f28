// The command shell, the DOS flavour and the program's own name, from the
// multiplex interrupt and the program's own environment block.
#pragma once
#include <cstdint>
#include "app/short_text.h"

ShortText<79> env_value(const char* name);
void shell4_query();
void probe_own_name();          // own_name, mcb_names_valid
void probe_shell();             // 4DOS-type shell and COMSPEC
void probe_dos_flavour();       // DR-DOS / NW-DOS from OS and VER
void probe_command_processor(); // INT 2Fh AX=5500h
