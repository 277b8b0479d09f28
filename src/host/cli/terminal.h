// The terminal of the Linux command: the report's bytes written out, as the
// DOS screen shows them on a terminal, and the keyboard in raw mode as the
// machine's keyboard. Hosted code.
#pragma once
#include <cstddef>
#include <memory>

#include "host/sim/sim_run.h"

// Writes to the real standard output; returns how many bytes it took.
size_t write_out(const char* bytes, size_t count);

// On a terminal, the report's bytes as the DOS screen shows them (never a
// raw control code). Returns how many of the DOS bytes went out whole.
size_t write_screen(const char* bytes, size_t count);

// Whether a write found standard output a pipe whose reader has gone.
bool output_pipe_closed();

// On a terminal, a line feed when the last byte the screen got was none:
// the report ends with a carriage return, which would leave the shell's
// prompt on its last line. Into a file or a pipe the bytes stay the DOS ones.
void end_screen_line();

// A key source for the terminal mode: the standard input when it is the
// terminal, else the controlling terminal; -1 when there is none.
int keyboard_fd();

// The keyboard `fd` in raw mode, as the machine's keyboard, the terminal's
// mode given back when it is destroyed (and on a signal that ends the
// command); empty when the mode cannot be set.
std::unique_ptr<Terminal> open_terminal(int fd);
