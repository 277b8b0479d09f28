// The Linux command's views of a machine: --json, --html OUT and diff.
// Each returns the command's exit status and says what went wrong on
// standard error. Hosted code.
#pragma once
#include <string>
#include <vector>
#include "host/image/image.h"

// Writes the report's facts as JSON to standard output.
int json_command(const MachineImage& image, const std::vector<std::string>& switches);

// Writes the page that draws the machine to `out_path`.
int html_command(const MachineImage& image,
                 const std::vector<std::string>& switches,
                 const std::string& out_path);

// zeplod diff [--json] A.json B.json: `args` are the words after "diff".
int diff_command(const std::vector<std::string>& args);
