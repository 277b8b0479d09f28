// The page that shows a machine: the first megabyte and the HMA as bars
// drawn in SVG, one rectangle per block in proportion to its size and
// coloured by kind, the same blocks again one by one at a readable width,
// the fixed areas of the BIOS and the adapters named, the XMS, EMS and UMB
// totals as small bars, the owners' table of /P (facts.doc["programs"],
// when the facts hold it), and the report below as the DOS screen shows it.
// One file: no script, style or font from elsewhere. Hosted code.
#pragma once
#include <string>
#include "host/views/facts.h"

std::string machine_page(const ReportFacts& facts);

// The one writer of the page's text and attribute values: & < > " and '
// as character references, everything else as it is.
std::string html_escaped(const std::string& text);

// A JSON value as the text of a script element: < > & and the line and
// paragraph separators U+2028 and U+2029 as \u escapes, so that no data
// can end the element, open a comment in it or end a line of script.
std::string script_json(const nlohmann::ordered_json& value);
