// The program every platform runs: its entry (start.S and dos_main.cpp,
// ZEPCAP.EXE's capture_main.cpp, the simulated machine's runner) calls it,
// and the report driver defines it. It never returns: every run ends through
// machine_exit.
#pragma once

[[noreturn]] void run_report();
