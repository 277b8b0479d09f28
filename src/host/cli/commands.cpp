// The Linux command's views: runs the report for its facts and writes them
// as JSON, as a page, or compared with another machine's.
#include "host/cli/commands.h"

#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "host/image/memory_file.h"
#include "host/sim/sim_run.h"
#include "host/text/json_text.h"
#include "host/text/safe_text.h"
#include "host/views/diff.h"
#include "host/views/facts.h"
#include "host/views/html.h"
#include "platform/exit_codes.h"

namespace {

int refuse(const std::string& what)
{
    std::fprintf(stderr, "zeplod: %s\n", what.c_str());
    return exit_bad_input;
}

// The facts of a run, or a refusal (a fault of the program goes on to main,
// which ends every command on one the same way).
bool facts_of(const MachineImage& image,
              const std::vector<std::string>& switches,
              ReportFacts& facts,
              int& status)
{
    try {
        facts = collect_facts(image, switches);
        return true;
    } catch (const std::invalid_argument& e) {
        status = refuse(escape_controls(e.what()));
    }
    return false;
}

// A document as the views write it: indented, bytes that are not UTF-8
// replaced, and one line feed after it.
std::string json_text(const nlohmann::ordered_json& doc)
{
    return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Writes a view's text to standard output: a JSON document is made safe for
// a terminal first (`text` of any other view already is).
int write_view(std::string text, bool is_json)
{
    if (is_json && isatty(STDOUT_FILENO))
        text = json_for_terminal(text);
    // A text longer than the stream's buffer goes out in the fwrite itself:
    // its failure is not the flush's.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? exit_ok : refuse("standard output could not be written");
}

}  // namespace

int json_command(const MachineImage& image, const std::vector<std::string>& switches)
{
    ReportFacts facts;
    int status = exit_ok;
    if (!facts_of(image, switches, facts, status))
        return status;
    return write_view(json_text(facts.doc), true);
}

int html_command(const MachineImage& image,
                 const std::vector<std::string>& switches,
                 const std::string& out_path)
{
    ReportFacts facts;
    int status = exit_ok;
    if (!facts_of(image, switches, facts, status))
        return status;
    // The owners' table beside the bars is the report's /P table: from a
    // second run with /P when the page's own switches leave it out.
    if (facts.doc["programs"].is_null()) {
        std::vector<std::string> with_table = switches;
        with_table.emplace_back("/P");
        ReportFacts owners;
        if (!facts_of(image, with_table, owners, status))
            return status;
        facts.doc["programs"] = owners.doc["programs"];
    }
    try {
        write_file_whole(out_path, machine_page(facts), image.files);
    } catch (const FileError& e) {
        return refuse(escape_controls(out_path + ": cannot be written: " + e.what()));
    }
    return exit_ok;
}

namespace {

const char diff_usage[] = "Usage: zeplod diff [--json] [--reporter] A B\n"
                          "Compares two machines: the blocks that appeared, vanished, moved or changed\n"
                          "size, and the change in the summary's figures. A and B are machine images\n"
                          "(the report is run on each, with its own command tail) or documents of\n"
                          "zeplod --json.\n"
                          "\n"
                          "  --json       the comparison as JSON\n"
                          "  --reporter   compare the blocks of the program that made each report (its\n"
                          "               own block and environment) too; without it they are left out\n"
                          "               and counted as free in the largest free block\n"
                          "\n"
                          "Exit status: 0 the same, 1 different, 2 a bad file or bad arguments.\n";

// A document nests four levels deep.
constexpr size_t document_nesting_max = 64;

// The facts of one side: a document of --json as it is (checked by
// diff_facts), or a machine image run for them. The file is read under the
// rules of an image file: a regular file of at most 16 MB. Throws
// std::runtime_error (ImageError among them) with one line naming the file.
nlohmann::ordered_json side_facts(const std::string& path)
{
    std::string text;
    try {
        text = read_text_file(path, image_text_bytes_max);
    } catch (const FileError& e) {
        throw std::runtime_error(path + ": cannot read: " + e.what());
    }
    nlohmann::ordered_json doc;
    try {
        doc = parse_json_text(text, document_nesting_max);
    } catch (const JsonTextError& e) {
        throw std::runtime_error(path + ": not a report document: " + (e.path.empty() ? "" : e.path + ": ") +
                                 e.what());
    }
    if (doc.is_object() && doc.contains("zeplod_report"))
        return doc;
    const MachineImage image = load_image_text(text, path, folder_of(path));
    return collect_facts(image, {}).doc;
}

}  // namespace

int diff_command(const std::vector<std::string>& args)
{
    enum { opt_json = 256, opt_reporter };
    static const option long_options[] = {
        {"json", no_argument, nullptr, opt_json},
        {"reporter", no_argument, nullptr, opt_reporter},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    std::vector<std::string> words = {"diff"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    bool as_json = false;
    DiffOptions options;
    optind = 0;  // a fresh scan, whatever was read before
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv.data(), "h", long_options, nullptr)) != -1;) {
        switch (c) {
        case opt_json:
            as_json = true;
            break;
        case opt_reporter:
            options.reporter_blocks = true;
            break;
        case 'h':
            std::fputs(diff_usage, stdout);
            return exit_ok;
        default: {
            const std::string word = optopt ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
            return refuse("diff: unknown option " + escape_controls(word) + " (try zeplod diff --help)");
        }
        }
    }
    const std::vector<std::string> files(argv.begin() + optind, argv.begin() + argc);
    if (files.size() != 2)
        return refuse("diff needs two machines: zeplod diff [--json] A B");
    nlohmann::ordered_json facts[2];
    for (int i = 0; i < 2; ++i) {
        try {
            facts[i] = side_facts(files[i]);
        } catch (const std::exception& e) {
            return refuse(escape_controls(e.what()));
        }
        if (facts[i].is_object() && facts[i]["image"].is_object())
            facts[i]["image"]["name"] = files[i];
    }
    nlohmann::ordered_json d;
    try {
        d = diff_facts(facts[0], facts[1], options);
    } catch (const DocumentError& e) {
        return refuse(escape_controls(files[e.side] + ": not a report document: " + e.what()));
    }
    const int status = write_view(as_json ? json_text(d) : diff_text(d), as_json);
    if (status != exit_ok)
        return status;
    return diff_differs(d) ? 1 : exit_ok;
}
