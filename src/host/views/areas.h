// The fixed areas of the first megabyte that no memory control block
// describes: video memory, the video BIOS and other adapter ROMs, the system
// BIOS, the EMS page frame and the extended BIOS data area, found in the
// machine's memory as the BIOS leaves them. Hosted code.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

// The areas, in address order: objects of `segment`, `bytes`, `what` and
// `class` (the kinds of the map rows). `memory` is the flat first megabyte
// and the HMA; `ems_frame` the page frame's segment, 0 without EMS.
nlohmann::ordered_json fixed_areas(const std::vector<uint8_t>& memory, bool mono_display, uint16_t ems_frame);
