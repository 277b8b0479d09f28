// Writes a machine image in the JSON format the loader reads.
#include "image_writer.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

std::string hex(unsigned value, int digits)
{
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string hex_bytes(const std::vector<uint8_t>& bytes)
{
    std::string s;
    for (uint8_t b : bytes)
        s += (s.empty() ? "" : " ") + hex(b, 2);
    return s;
}

nlohmann::ordered_json registers(const std::vector<RegValue>& regs)
{
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const RegValue& r : regs)
        j[reg_text(r.reg)] = hex(r.value, reg_is_byte(r.reg) ? 2 : 4);
    return j;
}

}  // namespace

void save_image(const MachineImage& image, const std::string& json_path, const std::string& memory_file,
                bool compress)
{
    size_t slash = json_path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : json_path.substr(0, slash);
    std::vector<uint8_t> memory = flatten_memory(image);
    std::string memory_path = folder + "/" + memory_file;
    if (compress) {
        gzFile f = gzopen(memory_path.c_str(), "wb9");
        if (!f || gzwrite(f, memory.data(), static_cast<unsigned>(memory.size())) != static_cast<int>(memory.size()))
            throw std::runtime_error("cannot write " + memory_path);
        gzclose(f);
    } else {
        std::ofstream out(memory_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
        if (!out)
            throw std::runtime_error("cannot write " + memory_path);
    }

    nlohmann::ordered_json j;
    j["zeplod_machine"] = 1;
    j["description"] = image.description;
    j["psp"] = hex(image.psp, 4);
    j["fill"] = hex(image.fill, 2);
    j["memory"] = nlohmann::ordered_json::array({{{"at", "0000:0000"}, {"file", memory_file}}});
    j["stdout"]["device_info"] = hex(image.device_info, 4);
    if (image.fail_after)
        j["stdout"]["fail_after"] = *image.fail_after;
    j["keys"]["typed_ahead"] = nlohmann::ordered_json::array();
    for (uint8_t k : image.typed_ahead)
        j["keys"]["typed_ahead"].push_back(hex(k, 2));
    j["keys"]["typed"] = nlohmann::ordered_json::array();
    for (uint8_t k : image.typed)
        j["keys"]["typed"].push_back(hex(k, 2));
    j["cmos"] = nlohmann::ordered_json::object();
    for (const auto& c : image.cmos)
        j["cmos"][hex(c.first, 2)] = hex(c.second, 2);
    j["calls"] = nlohmann::ordered_json::array();
    for (const CallAnswer& a : image.calls) {
        nlohmann::ordered_json e;
        e[a.kind == CallKind::xms ? "xms" : "int"] = hex(a.number, 2);
        if (!a.in.empty())
            e["in"] = registers(a.in);
        nlohmann::ordered_json out = registers(a.out);
        if (a.cf)
            out["cf"] = *a.cf ? "1" : "0";
        if (a.zf)
            out["zf"] = *a.zf ? "1" : "0";
        e["out"] = out;
        if (a.buffer)
            e["buffer"] = hex_bytes(*a.buffer);
        j["calls"].push_back(e);
    }
    std::ofstream out(json_path);
    out << j.dump(2) << "\n";
    if (!out)
        throw std::runtime_error("cannot write " + json_path);
}
