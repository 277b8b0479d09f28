// Saving a machine image as its JSON file and a memory file beside it, for
// tests of the file path and for making fixtures from built images.
#pragma once
#include <string>
#include "host/image/image.h"

// Writes `json_path` and, beside it, `memory_file` holding the whole address
// space (gzip-compressed when `compress`). Throws std::runtime_error.
void save_image(const MachineImage& image, const std::string& json_path, const std::string& memory_file,
                bool compress = false);
