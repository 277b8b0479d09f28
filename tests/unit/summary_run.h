// Running one section of the report on a machine built in the test: the
// probe fills SystemFacts from the image as in a whole run, then the section
// runs alone, its output going to a file without page breaks unless asked.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "core/output.h"
#include "core/pager.h"
#include "core/records.h"
#include "host/sim/sim_run.h"
#include "probe/probe.h"
#include "support/image_builder.h"

struct SectionPaging {
    bool pausing = false;
    bool redirected = true;
};

// Probes the machine and ends the run: SystemFacts keeps what the probe found.
inline RunResult run_probe(const ImageBuilder& machine)
{
    return run_program(machine.build(), [] {
        reset_records();
        probe_system();
        machine_exit(0);
    });
}

// Probes the machine, sets the paging flags, runs `section` and ends the run.
// SystemFacts, PagerState and the section's records keep what the run left.
inline RunResult run_section(const ImageBuilder& machine, const std::function<void()>& section,
                             SectionPaging paging = {})
{
    return run_program(machine.build(), [&] {
        reset_records();
        probe_system();
        PagerState.pausing = paging.pausing;
        PagerState.redirected = paging.redirected;
        PagerState.line_count = 1;
        section();
        out_flush();
        machine_exit(0);
    });
}

// The text split at each CR LF; a last line left open is kept.
inline std::vector<std::string> report_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}
