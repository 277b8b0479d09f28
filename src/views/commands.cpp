// The Linux command's views: runs the report for its facts and writes them
// as JSON, as a page, or compared with another machine's.
#include "views/commands.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "platform/exit_codes.h"
#include "views/facts.h"

namespace {

int refuse(const std::string& what)
{
    std::fprintf(stderr, "zeplod: %s\n", what.c_str());
    return exit_bad_input;
}

}  // namespace

int json_command(const MachineImage& image, const std::vector<std::string>& switches)
{
    ReportFacts facts;
    try {
        facts = collect_facts(image, switches);
    } catch (const std::invalid_argument& e) {
        return refuse(e.what());
    }
    std::string text = facts.doc.dump(2) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? exit_ok : refuse("standard output could not be written");
}

int html_command(const MachineImage&, const std::vector<std::string>&, const std::string&)
{
    return refuse("--html: not yet");
}

int diff_command(const std::vector<std::string>&)
{
    return refuse("diff: not yet");
}
