// The command tail's switches and the help screen.
#pragma once

void parse_switches();
[[noreturn]] void show_help();
