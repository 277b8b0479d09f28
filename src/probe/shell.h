// The command shell, the DOS flavour and the program's own name, from the
// multiplex interrupt and the program's own environment block.
#pragma once
#include <stdint.h>
#include "core/short_text.h"

// The value of variable `name` in the program's own environment block, cut
// so that name, "=" and value hold 79 characters; empty when not set. Reads
// nothing beyond the environment block's memory control block size.
void env_value(const char* name, ShortText<79>& value);
// INT 2Fh AX=D44Dh: shell4_present, shell4_version, shell4_psp.
void shell4_query();
void probe_own_name();          // own_name, mcb_names_valid
void probe_shell();             // 4DOS-type shell and COMSPEC
void probe_dos_flavour();       // DR-DOS / NW-DOS from OS and VER
void probe_command_processor(); // INT 2Fh AX=5500h
void probe_own_parent_shell();  // the shell in the chain, when INT 2Eh points elsewhere
