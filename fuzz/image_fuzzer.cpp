// libFuzzer target: the fuzzer's bytes as the JSON text of a machine image.
// The loader must accept the image or refuse it with an ImageError of one
// line; anything else escapes and counts as a crash.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "platform/sim/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        // No memory files: a folder that does not exist.
        load_image_text(text, "fuzz.json", "/nonexistent-zeplod-fuzz");
    } catch (const ImageError& e) {
        if (std::string(e.what()).find('\n') != std::string::npos) {
            std::fprintf(stderr, "image fuzzer: a message of more than one line: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
