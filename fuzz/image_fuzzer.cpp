// libFuzzer target: the fuzzer's bytes as the JSON text of a machine image,
// in a folder of hostile memory files (links, a FIFO, a folder, a huge sparse
// file, gzip files cut short, broken and inflating to 16 MB). The loader must
// accept the image or refuse it with an ImageError of one line; anything
// else escapes and counts as a crash, and a FIFO it opened would hang it.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include "host/image/image.h"

namespace {

std::string folder;

void write_file(const std::string& name, const std::string& bytes)
{
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "image fuzzer: cannot write %s\n", name.c_str());
        std::exit(1);
    }
}

std::string gzip(const std::string& bytes)
{
    std::string path = folder + "/.packing";
    gzFile f = gzopen(path.c_str(), "wb9");
    gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(f);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    std::string packed;
    char chunk[4096];
    size_t n;
    while (in && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        packed.append(chunk, n);
    if (in)
        std::fclose(in);
    unlink(path.c_str());
    return packed;
}

// The folder the images' memory files are looked up in; seeds in
// fuzz/corpus/image name these files.
void make_folder()
{
    char name[] = "/tmp/zeplod-image-fuzz-XXXXXX";
    if (!mkdtemp(name)) {
        std::perror("image fuzzer: mkdtemp");
        std::exit(1);
    }
    folder = name;
    std::string outside = folder + "/../zeplod-image-fuzz-secret";
    write_file("small.mem", "\x01\x02\x03\x04\x05\x06\x07\x08");
    mkdir((folder + "/sub").c_str(), 0700);
    mkdir((folder + "/folder.mem").c_str(), 0700);
    write_file("sub/inner.mem", "inner");
    std::string packed = gzip(std::string(70000, 'Z'));
    write_file("whole.gz", packed);
    write_file("cut.gz", packed.substr(0, packed.size() / 2));
    write_file("bad.gz", "\x1F\x8B\x08\x00not deflate data");
    write_file("two.gz", packed + gzip("second member"));
    write_file("bomb.gz", gzip(std::string(16u << 20, '\0')));
    write_file("huge.mem", "");
    if (truncate((folder + "/huge.mem").c_str(), 8ll << 30) != 0)
        std::perror("image fuzzer: a huge sparse file");
    symlink("small.mem", (folder + "/link.mem").c_str());
    symlink("..", (folder + "/up").c_str());
    symlink("/dev/zero", (folder + "/zero.mem").c_str());
    mkfifo((folder + "/fifo.mem").c_str(), 0600);
}

void remove_folder()
{
    std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "image fuzzer: could not remove %s\n", folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    make_folder();
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        load_image_text(text, "fuzz.json", folder);
    } catch (const ImageError& e) {
        if (std::string(e.what()).find('\n') != std::string::npos) {
            std::fprintf(stderr, "image fuzzer: a message of more than one line: %s\n", e.what());
            std::abort();
        }
    }
    return 0;
}
