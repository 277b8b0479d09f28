// The Linux command's views: runs the report for its facts and writes them
// as JSON, as a page, or compared with another machine's.
#include "views/commands.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/exit_codes.h"
#include "platform/sim/safe_text.h"
#include "platform/sim/sim_run.h"
#include "views/diff.h"
#include "views/html.h"
#include "views/facts.h"

namespace {

// Obtains the facts of one machine or two and writes the result to standard output or to a file.
// json_command and html_command get their facts through facts_of, which sets the status when it
// returns false, so the facts may be used after true alone. diff_command goes through its
// arguments first, then takes each side from side_facts and compares the two documents. Errors in
// the input or the output go through refuse, which prints one line and yields exit_bad_input, so
// callers return its result directly.
int refuse(const std::string& what)
{
    std::fprintf(stderr, "zeplod: %s\n", what.c_str());
    return exit_bad_input;
}

// The facts of a run, or a refusal; a fault of the program ends the command
// as it ends the report.
bool facts_of(const MachineImage& image, const std::vector<std::string>& switches, ReportFacts& facts, int& status)
{
    try {
        facts = collect_facts(image, switches);
        return true;
    } catch (const std::invalid_argument& e) {
        // The message may quote a switch as it was typed, so it is escaped before it goes to the
        // terminal.
        status = refuse(escape_controls(e.what()));
    } catch (const ProgramFault& e) {
        std::fprintf(stderr, "zeplod: program fault: %s\n", escape_controls(e.what()).c_str());
        std::abort();
    }
    // Reached after a refusal alone, since abort does not return; status has been set by then.
    return false;
}

}  // namespace

int json_command(const MachineImage& image, const std::vector<std::string>& switches)
{
    ReportFacts facts;
    int status = exit_ok;
    if (!facts_of(image, switches, facts, status))
        return status;
    // The replace handler puts U+FFFD where bytes are not valid UTF-8; the default handler would
    // throw instead.
    std::string text = facts.doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output is buffered, so a full disk may show no earlier than this flush.
    return std::fflush(stdout) == 0 ? exit_ok : refuse("standard output could not be written");
}

int html_command(const MachineImage& image, const std::vector<std::string>& switches, const std::string& out_path)
{
    ReportFacts facts;
    int status = exit_ok;
    if (!facts_of(image, switches, facts, status))
        return status;
    // The page is complete before the file is opened for truncation, so a refused run leaves an
    // existing file as it was.
    std::string page = machine_page(facts);
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    // Flushed by hand because the stream's destructor would discard a write error.
    if (!out || !out.write(page.data(), static_cast<std::streamsize>(page.size())) || !out.flush())
        return refuse(escape_controls(out_path) + ": cannot be written");
    return exit_ok;
}

namespace {

const char diff_usage[] =
    "Usage: zeplod diff [--json] A B\n"
    "Compares two machines: the blocks that appeared, vanished, moved or changed\n"
    "size, and the change in the summary's figures. A and B are machine images\n"
    "(the report is run on each, with its own command tail) or documents of\n"
    "zeplod --json.\n"
    "\n"
    "  --json   the comparison as JSON\n"
    "\n"
    "Exit status: 0 the same, 1 different, 2 a bad file or bad arguments.\n";

// The facts of one side: a document of --json as it is, or a machine image
// run for them. Throws ImageError or std::invalid_argument.
nlohmann::ordered_json side_facts(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::invalid_argument(path + ": cannot be read");
    // With exceptions off, text that is not JSON gives a discarded value; that is no object, so
    // the path goes on to the image loader below.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(in, nullptr, false);
    if (doc.is_object() && doc.contains("zeplod_report")) {
        // doc is not const, so [] on an absent key adds a null, and the type tests then refuse the
        // document.
        if (doc["zeplod_report"] != report_json_version || !doc["rows"].is_array() || !doc["summary"].is_object())
            throw std::invalid_argument(path + ": not a report document of version " +
                                        std::to_string(report_json_version));
        return doc;
    }
    return collect_facts(load_image_file(path), {}).doc;
}

}  // namespace

int diff_command(const std::vector<std::string>& args)
{
    bool as_json = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--json") {
            as_json = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(diff_usage, stdout);
            return exit_ok;
        } else if (a.size() > 1 && a[0] == '-') {
            return refuse("diff: unknown option " + escape_controls(a) + " (try zeplod diff --help)");
        } else {
            // A lone "-" lands here too, because the option test needs a second character.
            files.push_back(a);
        }
    }
    if (files.size() != 2)
        return refuse("diff needs two machines: zeplod diff [--json] A B");
    nlohmann::ordered_json facts[2];
    for (int i = 0; i < 2; ++i) {
        try {
            facts[i] = side_facts(files[i]);
        } catch (const std::exception& e) {
            return refuse(escape_controls(e.what()));
        }
        // Two documents may carry the same image name; the path given on the command line keeps A
        // and B apart in the output.
        facts[i]["image"]["name"] = files[i];
    }
    nlohmann::ordered_json d = diff_facts(facts[0], facts[1]);
    std::string text = as_json ? d.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n" : diff_text(d);
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0)
        return refuse("standard output could not be written");
    return diff_differs(d) ? 1 : exit_ok;
}
