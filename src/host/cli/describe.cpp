// --describe, and the hint for a memory file given as the image.
#include "host/cli/describe.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/image/image_save.h"
#include "host/image/memory_file.h"
#include "host/text/safe_text.h"
#include "layout/psp.h"

namespace {

// The command tail in the image's PSP (length at 80h, text from 81h), with
// anything but printable ASCII as <XX>.
std::string image_tail(const MachineImage& image, const std::vector<uint8_t>& memory)
{
    uint32_t at = image.psp * 16u + psp_command_tail_offset;
    std::string text;
    for (uint32_t i = 0; i < memory[at] && i < 127; ++i) {
        uint8_t c = memory[at + 1 + i];
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, c >= 0x20 && c < 0x7F ? "%c" : "<%02X>", c);
        text += escaped;
    }
    return text;
}

// The first bytes of a regular file, at most `count`; empty when it cannot
// be read. Nothing of this may hang on a FIFO or wander off through a link.
std::string file_head(const std::string& path, size_t count)
{
    try {
        return read_file_start(path, count);
    } catch (const FileError&) {
        return "";
    }
}

}  // namespace

void describe(const MachineImage& image)
{
    // The description and the names come from the image: shown escaped.
    std::printf("image: %s\n", escape_controls(image.name).c_str());
    std::printf("description: %s\n",
                image.description.empty() ? "(none)" : escape_controls(image.description).c_str());
    std::printf("psp: %04X\n", image.psp);
    std::printf("command tail: \"%s\"\n", image_tail(image, flatten_memory(image)).c_str());
    std::printf("fill: %02X\n", image.fill);
    // How much of the address space the pieces give; the rest holds the fill.
    std::vector<bool> given(memory_space_bytes, false);
    for (const MemoryPiece& p : image.memory)
        std::fill_n(given.begin() + p.segment * 16u + p.offset, p.bytes.size(), true);
    size_t covered = static_cast<size_t>(std::count(given.begin(), given.end(), true));
    std::printf("memory: %zu piece%s giving %zu of the %u bytes from 000000h to 10FFEFh%s\n",
                image.memory.size(),
                image.memory.size() == 1 ? "" : "s",
                covered,
                memory_space_bytes,
                covered == memory_space_bytes ? "" : ", the rest is fill");
    for (const MemoryPiece& p : image.memory) {
        uint32_t start = p.segment * 16u + p.offset;
        std::printf("  %04X:%04X  %zu bytes", p.segment, p.offset, p.bytes.size());
        if (!p.bytes.empty())
            std::printf(" (%06Xh-%06Xh)", start, static_cast<unsigned>(start + p.bytes.size() - 1));
        std::printf("  from %s\n", escape_controls(p.source).c_str());
    }
    if (image.fail_after)
        std::printf("stdout: device info %04X, takes %llu bytes, then fails\n",
                    image.device_info,
                    static_cast<unsigned long long>(*image.fail_after));
    else
        std::printf("stdout: device info %04X, no limit\n", image.device_info);
    std::printf("keys: %zu typed ahead%s%s%s, %zu typed%s%s%s\n",
                image.typed_ahead.size(),
                image.typed_ahead.empty() ? "" : " (",
                hex_pairs(image.typed_ahead).c_str(),
                image.typed_ahead.empty() ? "" : ")",
                image.typed.size(),
                image.typed.empty() ? "" : " (",
                hex_pairs(image.typed).c_str(),
                image.typed.empty() ? "" : ")");
    std::string cmos;
    for (const auto& c : image.cmos) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "%02X=%02X", c.first, c.second);
        cmos += (cmos.empty() ? " (" : " ") + std::string(entry);
    }
    std::printf("cmos: %zu register%s%s%s\n",
                image.cmos.size(),
                image.cmos.size() == 1 ? "" : "s",
                cmos.c_str(),
                cmos.empty() ? "" : ")");
    std::map<std::string, int> counts;
    for (const CallAnswer& a : image.calls) {
        char key[16];
        std::snprintf(key, sizeof key, "%s %02X", a.kind == CallKind::xms ? "xms" : "int", a.number);
        ++counts[key];
    }
    std::printf("calls: %zu answer%s", image.calls.size(), image.calls.size() == 1 ? "" : "s");
    const char* sep = " (";
    for (const auto& c : counts) {
        std::printf("%s%s: %d", sep, c.first.c_str(), c.second);
        sep = ", ";
    }
    std::printf("%s\n", image.calls.empty() ? "" : ")");
}

// A file given as the image that holds memory, not JSON text (gzip or raw
// bytes): says so, and names the images beside
// it that name this file, so that the user can give one of those instead.
// Empty when the file does not look like memory.
std::string memory_file_hint(const std::string& path)
{
    // Memory begins with the interrupt vectors, full of zero bytes; the
    // compressed forms with their own magic bytes.
    const std::string head = file_head(path, 512);
    const bool gzip = head.size() >= 2 && head[0] == '\x1F' && head[1] == '\x8B';
    if (!gzip && head.find('\0') == std::string::npos)
        return "";
    const std::string folder = folder_of(path);
    const std::string name = std::filesystem::path(path).filename().string();
    std::vector<std::string> naming;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* e = readdir(dir)) {
            std::string other = e->d_name;
            if (other.size() < 5)
                continue;
            std::string ext = other.substr(other.size() - 4);
            std::transform(
                ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext != "json" && ext != ".jsn")
                continue;
            const std::string candidate = (std::filesystem::path(path).parent_path() / other).string();
            // A quick look, not a parse: the image names its memory files as strings.
            if (file_head(candidate, image_text_bytes_max).find("\"" + name + "\"") != std::string::npos)
                naming.push_back(candidate);
        }
        closedir(dir);
    }
    std::sort(naming.begin(), naming.end());
    std::string hint = escape_controls(path) + " looks like a memory file, not a machine image; ";
    if (naming.empty())
        return hint + "give the image (the JSON file) that names it";
    hint += "it is named by ";
    for (size_t i = 0; i < naming.size(); ++i)
        hint += (i == 0 ? "" : ", ") + escape_controls(naming[i]);
    return hint + ": zeplod --machine " + escape_controls(naming[0]);
}
