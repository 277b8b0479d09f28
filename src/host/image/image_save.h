// Writing a machine image as the JSON text the loader reads, its memory in
// one piece: named as a file, or carried inside as data. Hosted code.
#pragma once
#include <string>
#include "host/image/image.h"

// The JSON text of `image`, all its memory as one piece from 0000:0000: the
// file `memory_file` (which the caller writes), or, when that is empty, the
// bytes themselves in `data` (gzip, then base64), so that the image is one
// file naming no other.
std::string image_json(const MachineImage& image, const std::string& memory_file = "");

// Bytes as hex pairs with a blank between them ("00 3B 0D"), the form of an
// image's hex pieces and buffers.
std::string hex_pairs(const std::vector<uint8_t>& bytes);

// Writes `image` as one file with its memory inside, as write_file_whole
// writes (never over the image's own files), and only when zeplod would
// read it back (at most 16 MB). Throws std::runtime_error naming `path`.
void save_one_file(const MachineImage& image, const std::string& path);
