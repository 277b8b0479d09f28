// Collects the report's facts: runs the report once, keeps the state of each
// map row and EMS handle row at the marks it makes, cuts the printed fields
// at those marks, and reads the probe's record and the totals at the end.
#include "host/views/facts.h"

#include <cstdio>
#include <stdexcept>

#include "app/summary_lines.h"
#include "core/output.h"
#include "core/records.h"
#include "core/text.h"
#include "ems/ems_status.h"
#include "host/image/image_save.h"
#include "host/sim/sim_run.h"
#include "host/text/safe_text.h"
#include "host/views/areas.h"
#include "layout/mcb.h"
#include "layout/psp.h"
#include "map/block_row.h"
#include "platform/machine.h"
#include "platform/note.h"

using json = nlohmann::ordered_json;

std::string dos_text(const std::string& bytes)
{
    std::string out;
    cp437_to_utf8(bytes.data(), bytes.size(), out);
    return out;
}

namespace {

std::string far_text(FarAddress a)
{
    return hex4(a.segment) + ":" + hex4(a.offset);
}

// A version word as the XMS line shows it: packed BCD by its digits, or a
// word in binary (a nibble past 9) byte by byte in decimal (031Dh: "03.29").
std::string bcd_version(uint16_t value)
{
    const bool binary = !packed_bcd(value);
    std::string text;
    for (int shift : {8, 0}) {
        const uint8_t b = static_cast<uint8_t>(value >> shift);
        ShortText<2> digits = bcd_byte(b);
        std::string part = binary ? std::to_string(b) : std::string(digits.text, digits.length);
        text += (shift ? "" : ".") + std::string(part.size() < 2 ? "0" : "") + part;
    }
    return text;
}

// The kind of block a row shows, for the page's colours: from its type
// label and, for the reserved ones, what the owner column calls them.
std::string row_class(const std::string& type, const std::string& name, bool upper)
{
    static const struct {
        const char* type;
        const char* kind;
    } kinds[] = {
        {"Available", "free"},
        {"TSR", "program"},
        {"Current Pgm", "program"},
        {"Parent Pgm", "program"},
        {"Environment", "environment"},
        {"MasterEnvmt", "environment"},
        {"SystemEnvmt", "environment"},
        {"SystemShell", "shell"},
        {"Shell Stub", "shell"},
        {"System Data", "shell"},
        {"System", "dos"},
        {"ConfigSys", "dos"},
        {"Device", "device"},
        {"Page Frame", "page_frame"},
        {"System ROM", "rom"},
        {"386Max Data", "umb"},
        {"Resource", "umb"},
    };
    // DOS keeps the video buffers as its own blocks, whatever their label.
    if (name.find("VIDEO]") != std::string::npos)
        return "video";
    for (const auto& k : kinds)
        if (type == k.type)
            return k.kind;
    if (name == "[XMS Driver]")
        return "device";
    // Above conventional memory DOS reserves the adapters' video memory and
    // ROMs; what else a loader left there is upper memory.
    if (type == "Reserved")
        return upper ? "rom" : "dos";
    return upper ? "umb" : "unknown";
}

// Where each field of the row being printed starts in the report's bytes.
struct RowMarks {
    size_t row = 0, label = 0, name = 0, tail = 0, end = 0;
};

// What the marks collect while the report runs.
struct Collector {
    std::string printed;  // every byte written so far
    json rows = json::array();
    std::vector<std::pair<size_t, size_t>> spans;
    json handles = json::array();
    json owners = json::array();
    RowMarks marks;
    json row;
    json handle;
    json owner_line;
    // The answers the report showed without keeping them in a record.
    json a20 = nullptr;
    json hma_available = nullptr;
    json dos_hma_bytes = nullptr;
    json ems_error = nullptr;
    bool showed_help = false;  // the run printed the help screen, not a report

    // Everything the report has buffered goes out first, so that the
    // position is exact; this run's writes are nobody's business.
    size_t here()
    {
        out_flush();
        return printed.size();
    }

    std::string cut(size_t from, size_t to) const { return printed.substr(from, to - from); }

    void start_row(uint16_t mcb)
    {
        marks = RowMarks{};
        marks.row = here();
        uint16_t owner = machine_word(mcb, mcb_owner_offset);
        row = json::object();
        row["segment"] = hex4(mcb);
        row["shown_segment"] = std::string(BlockWalk.segment_text.text, BlockWalk.segment_text.length);
        row["area"] = BlockWalk.in_upper_memory ? "upper" : "conventional";
        row["owner"] = hex4(owner);
        row["bytes"] = block_bytes;
        row["parent"] = owner_is_program ? json(hex4(machine_word(owner, psp_parent_offset))) : json(nullptr);
        row["program"] = owner_is_program != 0;
        // The command line belongs to the row of the program's own PSP block.
        if (owner_is_program && owner == static_cast<uint16_t>(mcb + 1)) {
            uint8_t length = machine_byte(owner, psp_command_tail_offset);
            if (length > 127)
                length = 127;
            std::vector<uint8_t> tail;
            for (uint16_t i = 0; i < length; ++i)
                tail.push_back(machine_byte(owner, static_cast<uint16_t>(psp_command_tail_text + i)));
            row["command_line"] = json{{"bytes", hex_pairs(tail)}};
        } else {
            row["command_line"] = nullptr;
        }
    }

    void end_row()
    {
        marks.end = here();
        std::string label = cut(marks.label, marks.name);
        std::string name = cut(marks.name, marks.tail);
        if (name.rfind("    ", 0) == 0)
            name.erase(0, 4);
        row["type"] = label.substr(0, label.find_last_not_of(' ') + 1);
        row["owner_name"] = dos_text(name);
        if (row["command_line"].is_object())
            row["command_line"]["shown"] = dos_text(cut(marks.tail, marks.end));
        row["class"] = row_class(row["type"], name, row["area"] == "upper");
        row["text"] = dos_text(cut(marks.row, marks.end));
        rows.push_back(row);
        spans.push_back({marks.row, marks.end});
    }

    // A line of the owners' table: its figures as the report holds them
    // when it prints the line (a program's slot is cleared once shown).
    void start_owner_line(uint8_t slot)
    {
        uint16_t owner = OwnerTotals.owner[slot];
        const char* kind = slot == owner_slot_system ? "dos"
                           : slot == owner_slot_free ? "free"
                           : owner == owner_others   ? "others"
                                                     : "program";
        owner_line = json::object();
        owner_line["owner"] = kind == std::string("program") ? json(hex4(owner)) : json(nullptr);
        owner_line["kind"] = kind;
        owner_line["conventional_bytes"] = OwnerTotals.cnv_bytes[slot];
        owner_line["upper_bytes"] = OwnerTotals.umb_bytes[slot];
        owner_line["total_bytes"] = OwnerTotals.cnv_bytes[slot] + OwnerTotals.umb_bytes[slot];
    }

    void on_note(uint8_t note, uint16_t value)
    {
        switch (note) {
        case note_row:
            start_row(value);
            break;
        case note_label:
            marks.label = here();
            break;
        case note_name:
            marks.name = here();
            break;
        case note_tail:
            marks.tail = here();
            break;
        case note_row_end:
            end_row();
            break;
        case note_ems_handle:
            handle = json{{"handle", value}};
            break;
        case note_ems_pages:
            handle["pages"] = value;
            handle["kb"] = value * ems_page_kb();
            break;
        case note_ems_name:
            marks.name = here();
            break;
        case note_ems_end:
            handle["name"] = dos_text(cut(marks.name, here()));
            handles.push_back(handle);
            break;
        case note_ems_error:
            ems_error = json{{"status", value >> 8}, {"function", hex4(value & 0xFF).substr(2)}};
            break;
        case note_a20:
            a20 = value == 0xFFFF ? json(nullptr) : json(value != 0);
            break;
        case note_hma_granted:
            hma_available = value != 0;
            break;
        case note_dos_hma_bytes:
            dos_hma_bytes = value;
            break;
        case note_help:
            showed_help = true;
            break;
        case note_owner_line:
            start_owner_line(static_cast<uint8_t>(value));
            break;
        case note_owner_name:
            marks.name = here();
            break;
        case note_owner_end:
            owner_line["name"] = dos_text(cut(marks.name, here()).substr(4));
            owners.push_back(owner_line);
            break;
        }
    }
};

json location(uint16_t segment)
{
    return json{{"segment", hex4(segment)}, {"area", location_name(segment)}};
}

const char* flavour()
{
    return SystemFacts.dos_name ? SystemFacts.dos_name : "";
}

}  // namespace

ReportFacts collect_facts(const MachineImage& image, const std::vector<std::string>& switches)
{
    Collector c;
    RunOptions options;
    options.switches = switches;
    options.to_file = true;
    options.on_stdout = [&c](const char* bytes, size_t count) {
        c.printed.append(bytes, count);
        return count;
    };
    options.on_note = [&c](uint8_t note, uint16_t value) { c.on_note(note, value); };
    RunResult result = run_image(image, options);
    // The report decides what its tail asks for (a switch may stand anywhere
    // in it, the image's own tail included): its mark says so.
    if (c.showed_help)
        throw std::invalid_argument(image.name + ": the run showed the help screen, not a machine");

    const SystemFactsRecord& f = SystemFacts;
    json doc;
    doc["zeplod_report"] = report_json_version;
    doc["image"] = {{"name", image.name}, {"description", image.description}};
    doc["switches"] = switches;
    doc["dos"] = {{"major", f.dos_major},
                  {"minor", f.dos_minor},
                  {"version_text", std::string(f.dos_version_text.text, f.dos_version_text.length)},
                  {"flavour", flavour()},
                  {"dr_dos", f.dr_dos != 0},
                  {"location_flags", f.dos_location_flags},
                  {"in_hma", f.dos_location_flags == dos_location_hma},
                  {"buffers", location(f.dos_buffers_segment)}};
    doc["list_of_lists"] = far_text(f.lol);
    doc["first_mcb"] = hex4(f.first_mcb);
    doc["own_psp"] = hex4(f.own_psp);
    doc["top_of_conventional"] = hex4(f.top_of_cnv);
    doc["shell"] = {{"segment", hex4(f.shell_segment)},
                    {"int2e_segment", hex4(f.int2e_segment)},
                    {"tag", f.shell_tag ? f.shell_tag : ""},
                    {"comspec", dos_text(std::string(f.comspec.text, f.comspec.length))},
                    {"shell4_version",
                     f.shell4_present ? json(std::to_string(f.shell4_version & 0xFF) + "." +
                                             (((f.shell4_version >> 8) < 10) ? "0" : "") +
                                             std::to_string(f.shell4_version >> 8))
                                      : json(nullptr)}};
    if (f.xms_present)
        doc["xms"] = {{"entry", far_text(f.xms_entry)},
                      {"version", bcd_version(f.xms_version)},
                      {"revision", bcd_version(f.xms_revision)},
                      {"version_word", hex4(f.xms_version)},
                      {"revision_word", hex4(f.xms_revision)},
                      {"total_kb", f.xms_total_kb},
                      {"free_kb", f.xms_free_kb},
                      {"largest_kb", f.xms_largest_kb},
                      {"free_handles", f.xms_free_handles}};
    else
        doc["xms"] = nullptr;
    doc["a20_enabled"] = c.a20;
    doc["hma"] = {
        {"exists", f.hma_exists != 0}, {"available", c.hma_available}, {"dos_bytes", c.dos_hma_bytes}};
    if (f.ems_present) {
        json ems = {{"page_frame", hex4(f.ems_frame_segment)}, {"error", c.ems_error}};
        if (c.ems_error.is_null() || !c.handles.empty()) {
            ems["version"] =
                std::to_string(EmsStatus.version >> 4) + "." + std::to_string(EmsStatus.version & 0x0F);
            ems["page_kb"] = ems_page_kb();
            ems["total_pages"] = EmsStatus.total_pages;
            ems["free_pages"] = EmsStatus.free_pages;
            ems["total_kb"] = ems_page_kb() * EmsStatus.total_pages;
            ems["free_kb"] = ems_page_kb() * EmsStatus.free_pages;
            ems["max_handles"] = EmsStatus.max_handles;
        }
        ems["handles"] = c.handles;
        doc["ems"] = ems;
    } else {
        doc["ems"] = nullptr;
    }
    doc["umb"] = {
        {"present", f.umb_present != 0}, {"via_xms", f.umb_via_xms != 0}, {"dos_link", f.umb_link_ok != 0}};
    doc["windows"] = {{"enhanced", f.windows_enhanced != 0}, {"standard_or_real", f.windows_std_real != 0}};
    doc["display"] = f.mono_display ? "mono" : "colour";
    // The areas below the first memory control block, which the map shows
    // in fixed rows.
    doc["low_areas"] = json::array({
        {{"segment", "0000"}, {"bytes", 1024}, {"what", "interrupt vectors"}, {"class", "bios"}},
        {{"segment", "0040"}, {"bytes", 256}, {"what", "BIOS data"}, {"class", "bios"}},
        {{"segment", "0050"}, {"bytes", 512}, {"what", "DOS data"}, {"class", "dos"}},
        {{"segment", "0070"},
         {"bytes", (static_cast<int32_t>(f.first_mcb) - 0x70) * 16},
         {"what", "DOS code, data and devices"},
         {"class", "dos"}},
    });
    doc["rows"] = c.rows;

    // The summary's figures, computed as it prints them (the run is over:
    // the memory is read from the image, which the report does not change
    // but for its own command tail).
    std::vector<uint8_t> memory = flatten_memory(image);
    auto word = [&memory](uint16_t segment, uint16_t offset) {
        uint32_t at = segment * 16u + offset;
        return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
    };
    uint16_t env = word(f.own_psp, psp_environment_offset);
    uint16_t env_bytes = static_cast<uint16_t>(word(static_cast<uint16_t>(env - 1), mcb_size_offset) << 4);
    int32_t largest_free = 0;
    for (const json& r : c.rows)
        if (r["area"] == "conventional" && r["owner"] == "0000" && r["bytes"].get<int32_t>() > largest_free)
            largest_free = r["bytes"].get<int32_t>();
    json s;
    s["list_of_lists"] = location(f.lol.segment);
    s["shell"] = location(f.shell_segment);
    s["conventional"] = {{"available_bytes", MemoryTotals.cnv_available_bytes - 16},
                         {"environment_bytes", env_bytes},
                         {"total_bytes", MemoryTotals.cnv_available_bytes + env_bytes},
                         {"largest_free_bytes", largest_free}};
    if (f.bios_config_ok && f.xms_present)
        s["xms"] = {{"total_kb", f.xms_total_kb},
                    {"used_kb", f.xms_total_kb - f.xms_free_kb},
                    {"free_kb", f.xms_free_kb},
                    {"largest_kb", f.xms_largest_kb},
                    {"free_handles", f.xms_free_handles}};
    else
        s["xms"] = nullptr;
    if (f.umb_present) {
        s["umb"] = {{"total_bytes", MemoryTotals.umb_total},
                    {"used_bytes", MemoryTotals.umb_total - MemoryTotals.umb_free},
                    {"free_bytes", MemoryTotals.umb_free},
                    {"largest_bytes", MemoryTotals.umb_largest}};
        s["extended"] = {{"total_kb", f.ext_total_kb},
                         {"used_kb", static_cast<uint16_t>(f.ext_total_kb - f.ext_avail_kb)},
                         {"available_kb", f.ext_avail_kb}};
    } else {
        s["umb"] = nullptr;
        s["extended"] = nullptr;
    }
    doc["summary"] = s;
    doc["fixed_areas"] = fixed_areas(memory, f.mono_display != 0, f.ems_present ? f.ems_frame_segment : 0);
    // The owners' table, printed with /P only.
    if (c.owners.empty()) {
        doc["programs"] = nullptr;
    } else {
        int32_t cnv = 0;
        int32_t umb = 0;
        for (const json& o : c.owners) {
            cnv += o["conventional_bytes"].get<int32_t>();
            umb += o["upper_bytes"].get<int32_t>();
        }
        doc["programs"] = {{"owners", c.owners},
                           {"conventional_bytes", cnv},
                           {"upper_bytes", umb},
                           {"total_bytes", cnv + umb}};
    }
    ReportFacts facts;
    facts.doc = doc;
    facts.report = c.printed;
    facts.row_spans = c.spans;
    facts.exit_code = result.exit_code;
    return facts;
}
