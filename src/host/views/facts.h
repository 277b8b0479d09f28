// The report's facts as one JSON document (its fields are described in
// docs/report-json.md): taken from a run of the report on a machine image,
// from the records the probe and the map walk fill and the marks the rows
// make as they print, never from the report's text. Hosted code.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>
#include "host/image/image.h"
#include "host/text/safe_text.h"  // hex4

// The "zeplod_report" field: raised whenever a field changes its meaning
// or goes away.
constexpr int report_json_version = 1;

struct ReportFacts {
    nlohmann::ordered_json doc;
    std::string report;  // the bytes of the report the run printed (to a file)
    // Where each map row's text starts and ends in `report`, in the order of doc["rows"].
    std::vector<std::pair<size_t, size_t>> row_spans;
    int exit_code = 0;
};

// Runs the report on `image` with standard output a file (no pauses) and
// the switches as the command tail (none: the image's own tail), and
// collects its facts. Throws std::invalid_argument when the run showed the
// help screen (it has no facts: the switches, or the image's own command
// tail, asked for it) or the switches do not fit a command line.
ReportFacts collect_facts(const MachineImage& image, const std::vector<std::string>& switches);

// The text of DOS bytes (code page 437) as UTF-8, as the screen shows it.
std::string dos_text(const std::string& bytes);
