// The image writer: every key the loader reads, in the order of the format.
#include "host/image/image_save.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "host/image/memory_file.h"

using Json = nlohmann::ordered_json;

namespace {

// Turns a machine image into JSON text and writes it as a file. image_json flattens the memory
// into a single piece and adds the keys, CMOS and call answers, with numbers spelled by hex and
// register lists by registers. Given no memory file name, it embeds the memory as encoded data,
// and save_one_file relies on this before handing the text to write_file_whole.
std::string hex(unsigned value, int digits)
{
    // Room for the widest register form, 8 digits, and the terminator. Short values are padded
    // with zeros: 0x3B at 4 digits gives 003B.
    char text[12];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

Json registers(const std::vector<RegValue>& regs)
{
    // The ordered JSON type keeps insertion order, so answers are listed in the order they are to
    // be set.
    Json j = Json::object();
    for (const RegValue& r : regs)
        j[reg_text(r.reg)] = hex(r.value, reg_digits(r.reg));
    return j;
}

}  // namespace

std::string hex_pairs(const std::vector<uint8_t>& bytes)
{
    std::string s;
    for (uint8_t b : bytes)
        s += (s.empty() ? "" : " ") + hex(b, 2);
    return s;
}

std::string image_json(const MachineImage& image, const std::string& memory_file)
{
    Json j;
    j["zeplod_machine"] = 1;
    j["description"] = image.description;
    j["psp"] = hex(image.psp, 4);
    j["fill"] = hex(image.fill, 2);
    Json piece = {{"at", "0000:0000"}};
    // Flattening drops the separate pieces: the fill byte and overlaps are already resolved in the
    // bytes that are encoded.
    if (memory_file.empty())
        piece["data"] = encode_memory_data(flatten_memory(image));
    else
        piece["file"] = memory_file;
    j["memory"] = Json::array({piece});
    j["stdout"]["device_info"] = hex(image.device_info, 4);
    if (image.fail_after)
        j["stdout"]["fail_after"] = *image.fail_after;
    j["keys"]["typed_ahead"] = Json::array();
    for (uint8_t k : image.typed_ahead)
        j["keys"]["typed_ahead"].push_back(hex(k, 2));
    j["keys"]["typed"] = Json::array();
    for (uint8_t k : image.typed)
        j["keys"]["typed"].push_back(hex(k, 2));
    j["cmos"] = Json::object();
    for (const auto& c : image.cmos)
        j["cmos"][hex(c.first, 2)] = hex(c.second, 2);
    j["calls"] = Json::array();
    for (const CallAnswer& a : image.calls) {
        Json e;
        e[a.kind == CallKind::xms ? "xms" : "int"] = hex(a.number, 2);
        if (!a.in.empty())
            e["in"] = registers(a.in);
        // Written even when empty, unlike `in`; the flags join the registers in the same object,
        // as text.
        Json out = registers(a.out);
        if (a.cf)
            out["cf"] = *a.cf ? "1" : "0";
        if (a.zf)
            out["zf"] = *a.zf ? "1" : "0";
        e["out"] = out;
        if (a.buffer)
            e["buffer"] = hex_pairs(*a.buffer);
        j["calls"].push_back(e);
    }
    // Texts that are not UTF-8 (a hand-built description) are written with U+FFFD.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void save_one_file(const MachineImage& image, const std::string& path)
{
    // Built completely before the disk is touched, so a refusal for size leaves an existing file
    // as it was.
    const std::string text = image_json(image);
    // Never a file zeplod would refuse to read back.
    if (text.size() > image_text_bytes_max)
        throw std::runtime_error(path + ": not written: the image as one file takes " +
                                 std::to_string(text.size()) + " bytes, more than the " +
                                 std::to_string(image_text_bytes_max >> 20) + " MB an image may have");
    try {
        write_file_whole(path, text, image.files);
    } catch (const FileError& e) {
        throw std::runtime_error(path + ": cannot be written: " + e.what());
    }
}
