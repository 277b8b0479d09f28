// The system probe: everything learned about the machine before the first
// report line, into SystemFacts.
#pragma once

// Fills SystemFacts (from the start values reset_records gave it), computes
// the page geometry and puts the walk's cursor on the first memory control
// block.
void probe_system();
