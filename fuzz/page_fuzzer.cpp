// libFuzzer target: the fuzzer's bytes choose a machine (through the hostile
// machine generator) and a name: the last byte says how many bytes before it
// are the program's name, written as the path in its environment and as the
// image's description. The page of the report is written, and the JSON the
// page's script reads must parse back to the rows of the facts, with no
// "</script" (in any case) or "<!--" inside the element that holds it.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include "host/image/image.h"
#include "host/sim/sim_run.h"
#include "host/views/facts.h"
#include "host/views/html.h"
#include "hostile/hostile_machine.h"

namespace {

[[noreturn]] void fail(const std::string& what, const HostileMachine& machine)
{
    std::fprintf(stderr, "page fuzzer: %s\nmachine: %s\n", what.c_str(), machine.recipe.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t name_bytes = size ? std::min<size_t>(data[size - 1], size - 1) : 0;
    size_t choice_bytes = size ? size - 1 - name_bytes : 0;
    std::string name(reinterpret_cast<const char*>(data) + choice_bytes, name_bytes);
    ByteChoices choices(data, choice_bytes);
    HostileMachine machine = hostile_machine(choices);
    // The environment of the program's PSP (word 2Ch): no variables, one
    // string after them, the path whose last part the rows show as its name.
    std::vector<uint8_t> memory = flatten_memory(machine.image);
    uint32_t psp = machine.image.psp * 16u;
    uint16_t env = static_cast<uint16_t>(memory[psp + 0x2C] | memory[psp + 0x2D] << 8);
    std::vector<uint8_t> environment = {0, 0, 1, 0, 'C', ':', '\\'};
    environment.insert(environment.end(), name.begin(), name.end());
    environment.push_back(0);
    if (env * 16u + environment.size() <= memory_space_bytes)
        machine.image.memory.push_back({env, 0, environment, "hex"});
    machine.image.description = name;
    ReportFacts facts;
    try {
        facts = collect_facts(machine.image, {});
    } catch (const ProgramFault&) {
        return 0;  // a fault of the report itself: machine_fuzzer's to find
    } catch (const std::invalid_argument&) {
        return 0;  // the machine's tail asks for the help screen: no page
    }
    std::string page = machine_page(facts);
    const std::string open = "<script type=\"application/json\" id=\"page-data\">";
    size_t from = page.find(open);
    if (from == std::string::npos)
        fail("no data element in the page", machine);
    from += open.size();
    size_t to = page.find("</script>", from);
    std::string text = page.substr(from, to - from);
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.find("</script") != std::string::npos || lower.find("<!--") != std::string::npos)
        fail("markup inside the page's data: " + text.substr(0, 200), machine);
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed["rows"].is_array())
        fail("the page's data does not parse: " + text.substr(0, 200), machine);
    const auto& rows = facts.doc["rows"];
    if (parsed["rows"].size() != rows.size())
        fail("the page's data has " + std::to_string(parsed["rows"].size()) + " rows, the facts " +
                 std::to_string(rows.size()), machine);
    for (size_t i = 0; i < rows.size(); ++i)
        if (parsed["rows"][i]["text"] != rows[i]["text"])
            fail("row " + std::to_string(i) + " of the page's data is not the row of the facts", machine);
    return 0;
}
