// Finds the fixed areas in a machine's memory: the BIOS data area's pointer
// to the extended BIOS data area, the option ROMs by their 55h AAh
// signature, and the places every PC keeps its video memory and BIOS.
#include "host/views/areas.h"

#include <algorithm>
#include "host/views/facts.h"

using json = nlohmann::ordered_json;

namespace {

constexpr uint32_t bda_ebda_segment = 0x40E;  // 40:0E, segment of the EBDA
constexpr uint32_t conventional_end = 0xA0000;
constexpr uint32_t rom_scan_start = 0xC0000;  // option ROMs start on 2 KB boundaries
constexpr uint32_t rom_scan_step_bytes = 0x800;
constexpr uint32_t system_bios = 0xF0000;  // the system BIOS's 64 KB
constexpr uint32_t page_frame_bytes = 0x10000;

json area(uint32_t linear, uint32_t bytes, const char* what, const char* kind)
{
    return json{{"segment", hex4(linear >> 4)}, {"bytes", bytes}, {"what", what}, {"class", kind}};
}

}  // namespace

json fixed_areas(const std::vector<uint8_t>& memory, bool mono_display, uint16_t ems_frame)
{
    auto byte = [&memory](uint32_t at) { return at < memory.size() ? memory[at] : 0; };
    json areas = json::array();
    // The EBDA sits just below 640 KB and gives its size in KB in its first byte.
    uint32_t ebda = (byte(bda_ebda_segment) | byte(bda_ebda_segment + 1) << 8) * 16u;
    if (ebda >= conventional_end / 2 && ebda < conventional_end) {
        uint32_t bytes = std::max<uint32_t>(byte(ebda), 1) * 1024u;
        areas.push_back(
            area(ebda, std::min(bytes, conventional_end - ebda), "extended BIOS data area", "bios"));
    }
    if (mono_display)
        areas.push_back(area(0xB0000, 0x8000, "video memory", "video"));
    else
        areas.push_back(area(conventional_end, 0x20000, "video memory", "video"));
    uint32_t frame = ems_frame * 16u;
    bool has_frame = ems_frame != 0 && frame >= rom_scan_start && frame < system_bios;
    // A ROM gives its length in 512-byte units in its third byte; one of
    // length 0 or inside the page frame (RAM mapped there) is no ROM.
    for (uint32_t at = rom_scan_start; at < system_bios;) {
        uint32_t bytes = byte(at + 2) * 512u;
        bool in_frame = has_frame && at >= frame && at < frame + page_frame_bytes;
        if (byte(at) == 0x55 && byte(at + 1) == 0xAA && bytes != 0 && !in_frame) {
            bytes = std::min(bytes, system_bios - at);
            areas.push_back(area(at, bytes, at == rom_scan_start ? "video BIOS" : "adapter ROM", "rom"));
            at += (bytes + rom_scan_step_bytes - 1) / rom_scan_step_bytes * rom_scan_step_bytes;
        } else {
            at += rom_scan_step_bytes;
        }
    }
    if (has_frame)
        areas.push_back(
            area(frame, std::min(page_frame_bytes, system_bios - frame), "EMS page frame", "page_frame"));
    areas.push_back(area(system_bios, 0x10000, "system BIOS", "bios"));
    std::stable_sort(areas.begin(), areas.end(), [](const json& a, const json& b) {
        return a["segment"].get<std::string>() < b["segment"].get<std::string>();
    });
    return areas;
}
