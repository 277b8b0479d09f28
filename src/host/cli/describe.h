// What the Linux command says about an image instead of running it: its
// description (--describe), and the hint for a memory file given as the
// image. Hosted code.
#pragma once
#include <string>

#include "host/image/image.h"

// Prints where the image comes from and what it holds, its names escaped.
void describe(const MachineImage& image);

// For a file given as the image that holds memory, not JSON text (gzip or
// raw bytes): says so, and names the images beside it that name this file.
// Empty when the file does not look like memory.
std::string memory_file_hint(const std::string& path);
