// Writes a machine image in the JSON format the loader reads.
#include "image_writer.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

#include "host/image/image_save.h"

// Flattens the image's memory and writes it before the JSON, so a failed memory write throws
// before the JSON file is opened or truncated.
void save_image(const MachineImage& image, const std::string& json_path, const std::string& memory_file,
                bool compress)
{
    size_t slash = json_path.rfind('/');
    // With no slash, "a.json" puts the memory file in "./"; "/a.json" gives an empty folder, which
    // still yields a path at the root.
    std::string folder = slash == std::string::npos ? "." : json_path.substr(0, slash);
    std::vector<uint8_t> memory = flatten_memory(image);
    std::string memory_path = folder + "/" + memory_file;
    if (compress) {
        gzFile f = gzopen(memory_path.c_str(), "wb9");
        // gzwrite returns the count of uncompressed bytes, so it compares with memory.size().
        if (!f || gzwrite(f, memory.data(), static_cast<unsigned>(memory.size())) != static_cast<int>(memory.size()))
            throw std::runtime_error("cannot write " + memory_path);
        gzclose(f);
    } else {
        std::ofstream out(memory_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
        if (!out)
            throw std::runtime_error("cannot write " + memory_path);
    }

    std::ofstream out(json_path);
    // Takes the bare file name, without the folder put before it in memory_path.
    out << image_json(image, memory_file);
    if (!out)
        throw std::runtime_error("cannot write " + json_path);
}
