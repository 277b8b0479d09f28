// The page that shows a machine: the first megabyte and the HMA as a bar
// drawn in SVG, one rectangle per block in proportion to its size and
// coloured by kind, the XMS, EMS and UMB totals as small bars, and the
// report below as the DOS screen shows it. One file: no script, style or
// font from elsewhere. Hosted code.
#pragma once
#include <string>
#include "views/facts.h"

std::string machine_page(const ReportFacts& facts);
