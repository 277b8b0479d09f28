// Writes the image builder's machines into a folder as the tests see them:
// the golden runs' machines and the shared whole machines, each as an image
// with a memory file beside it and as one file with its memory inside. The
// schema check validates them (check_image_schema.py).
//   image_samples DIR
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "host/image/image_save.h"
#include "support/golden_runs.h"
#include "support/image_writer.h"
#include "support/machines.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: image_samples DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::pair<std::string, MachineImage>> images;
    for (const GoldenRun& g : golden_runs())
        images.emplace_back("golden_" + g.name, g.image);
    images.emplace_back("upper_memory", upper_memory_machine(false).build());
    images.emplace_back("upper_memory_dos_high", upper_memory_machine(true).build());
    images.emplace_back("heaviest_probe", heaviest_probe_machine().build());
    images.emplace_back("most_rows", most_rows_machine().build());
    try {
        for (const auto& [name, image] : images) {
            const std::string path = dir + "/" + name;
            save_image(image, path + ".json", name + ".mem.gz", true);
            save_one_file(image, path + ".one.json");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "image_samples: %s\n", e.what());
        return 1;
    }
    std::printf("%zu images\n", images.size() * 2);
    return 0;
}
