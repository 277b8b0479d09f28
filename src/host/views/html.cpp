// Writes the page of a machine from its facts. The bars are drawn here, in
// SVG whose units are bytes, so that every width is exact; the page's own
// style sheet places the labels, ticks and strip cells, and its small script
// only describes a block when the pointer is on it or it is selected. A
// Content-Security-Policy lets nothing run or load but that style and script.
#include "host/views/html.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "host/views/sha256.h"

using json = nlohmann::ordered_json;

namespace {

// Bytes of the bars: conventional memory up to 640 KB, then upper memory
// to 1 MB and the HMA up to 10FFF0h, on one scale.
constexpr long upper_start = 0xA0000;
constexpr long hma_start = 0x100000;
constexpr long space_end = 0x10FFF0;
constexpr long tick_step_bytes = 0x10000;

long linear(const json& segment)
{
    return std::strtol(segment.get<std::string>().c_str(), nullptr, 16) * 16L;
}

std::string num(long v)
{
    return std::to_string(v);
}

// 648640 as "648,640".
std::string grouped(long v)
{
    std::string digits = std::to_string(v < 0 ? -v : v);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return (v < 0 ? "-" : "") + digits;
}

// A block's size as its label shows it: bytes below 1 KB, else KB.
std::string size_text(long bytes)
{
    if (bytes < 1024)
        return num(bytes) + " bytes";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1024);
    return text;
}

std::string percent(double share)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f%%", 100.0 * share);
    return text;
}

std::string attr(const char* name, const std::string& value)
{
    return std::string(" ") + name + "=\"" + html_escaped(value) + "\"";
}

// The kinds of block, their colours, what the legend calls them and how
// the info box names a block of the kind.
const struct Kind {
    const char* name;
    const char* colour;
    const char* legend;
    const char* words;
    bool dark;  // white text on it
} kinds[] = {
    {"free", "#4caf50", "free", "free memory", false},
    {"program", "#1e88e5", "program", "program", true},
    {"environment", "#90caf9", "environment", "environment of", false},
    {"shell", "#8e24aa", "shell", "shell", true},
    {"dos", "#fb8c00", "DOS", "DOS", false},
    {"device", "#8d6e63", "device", "device", true},
    {"video", "#e91e63", "video", "video", true},
    {"rom", "#757575", "ROM, reserved", "reserved", true},
    {"page_frame", "#fdd835", "EMS page frame", "EMS page frame", false},
    {"umb", "#26a69a", "upper memory", "upper memory", false},
    {"bios", "#455a64", "BIOS", "BIOS", true},
    {"unknown", "#bdbdbd", "unknown", "block", false},
};

const Kind& kind_of(const std::string& name)
{
    for (const Kind& k : kinds)
        if (name == k.name)
            return k;
    return kinds[sizeof kinds / sizeof kinds[0] - 1];
}

// An owner name without the brackets DOS's areas are shown in:
// "<[MS-DOS] 5.0 kernel>" reads "MS-DOS 5.0 kernel".
std::string plain_name(const std::string& name)
{
    std::string out;
    for (char c : name)
        if (c != '[' && c != ']' && c != '<' && c != '>')
            out += c;
    size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// One thing drawn: a map row, a fixed row below the chain, a piece of the
// HMA or a fixed area of the BIOS and the adapters.
struct Piece {
    long start = 0, bytes = 0;
    std::string kind;
    bool held = false;  // the reporting program's own: free once it ends
    int row = -1;       // the map row, or -1
    std::string label;  // the name written on it
    std::string words;  // what the info box says of it
};

// The page being written: its generated style rules and the kinds it drew.
struct Page {
    std::string rules;
    std::set<std::string> kinds;
    bool held = false;
    bool top = false;  // the top of conventional memory drawn
    int next_id = 0;

    // An element id whose rule sets `declarations`.
    std::string placed(const std::string& declarations)
    {
        std::string id = "p" + num(next_id++);
        rules += "#" + id + "{" + declarations + "}\n";
        return id;
    }
};

std::string row_words(const json& r, const Piece& p)
{
    std::string at = grouped(p.bytes) + " bytes at " + r["shown_segment"].get<std::string>() + "h";
    if (r["parent"].is_string())
        at += ", parent " + r["parent"].get<std::string>() + "h";
    std::string name = plain_name(r["owner_name"].get<std::string>());
    if (p.held)
        return "free memory held by the reporting program " + name +
               (r["type"] == "Environment" ? " (its environment), " : ", ") + at;
    if (p.kind == "free")
        return "free memory, " + at;
    return std::string(kind_of(p.kind).words) + (name.empty() ? "" : " " + name) + ", " + at;
}

// Everything the bars and strips draw, in address order within each area.
struct Layout {
    std::vector<Piece> conventional, upper, fixed;
    bool hma = false;
};

// One of the document's fixed areas (below the chain or over video memory
// and ROMs) as a piece of a bar.
Piece area_piece(const json& a)
{
    Piece p;
    p.start = linear(a["segment"]);
    p.bytes = a["bytes"].get<long>();
    p.kind = a["class"].get<std::string>();
    p.label = a["what"].get<std::string>();
    p.words = p.label + ", " + grouped(p.bytes) + " bytes at " + a["segment"].get<std::string>() + "h";
    return p;
}

Layout lay_out(const json& doc)
{
    Layout l;
    for (const json& a : doc["low_areas"]) {
        l.conventional.push_back(area_piece(a));
    }
    std::string own = doc["own_psp"].get<std::string>();
    int index = 0;
    for (const json& r : doc["rows"]) {
        Piece p;
        // From its first data paragraph, the header left out.
        p.start = linear(r["segment"]) + 16;
        p.bytes = r["bytes"].get<long>();
        p.row = index++;
        // The reporting program's own blocks are what the next program gets.
        p.held = r["owner"] == own;
        p.kind = p.held ? "free" : r["class"].get<std::string>();
        std::string name = plain_name(r["owner_name"].get<std::string>());
        p.label = p.held ? "free (" + name + ")" : p.kind == "free" ? "free" : name;
        p.words = row_words(r, p);
        (r["area"] == "upper" ? l.upper : l.conventional).push_back(p);
    }
    const json& hma = doc["hma"];
    if (hma["exists"] == true) {
        l.hma = true;
        long hma_bytes = space_end - hma_start;
        Piece p;
        p.start = hma_start;
        if (doc["dos"]["in_hma"] == true && hma["dos_bytes"].is_number()) {
            long used = std::min(hma["dos_bytes"].get<long>(), hma_bytes);
            p.bytes = used;
            p.kind = "dos";
            p.label = "DOS in the HMA";
            p.words = "high memory area: DOS uses " + grouped(used) + " bytes";
            l.upper.push_back(p);
            p.start = hma_start + used;
            p.bytes = hma_bytes - used;
            p.kind = "free";
            p.label = "HMA free";
            p.words = "high memory area: " + grouped(p.bytes) + " bytes DOS does not use";
        } else {
            p.bytes = hma_bytes;
            if (doc["dos"]["in_hma"] == true) {
                p.kind = "dos";
                p.label = "DOS in the HMA";
                p.words = "high memory area: DOS (how much it uses is not known)";
            } else if (hma["available"] == true) {
                p.kind = "free";
                p.label = "HMA free";
                p.words = "high memory area: free";
            } else {
                p.kind = "unknown";
                p.label = "HMA in use";
                p.words = "high memory area: in use by a program";
            }
        }
        if (p.bytes > 0)
            l.upper.push_back(p);
    }
    for (const json& a : doc["fixed_areas"]) {
        l.fixed.push_back(area_piece(a));
    }
    return l;
}

// What a rectangle or cell of piece `p` carries for the script and the reader.
std::string piece_attributes(const Piece& p)
{
    std::string a =
        attr("data-kind", p.kind) + attr("data-start", num(p.start)) + attr("data-bytes", num(p.bytes));
    if (p.row >= 0)
        a += attr("data-row", num(p.row)) + attr("tabindex", "0");
    if (p.held)
        a += attr("data-held", "reporter");
    return a;
}

// A bar of the address space from `from` to `to`, in proportion: SVG in
// bytes across, the labels over it, the fixed areas in a band below.
std::string bar(Page& page,
                const std::vector<Piece>& pieces,
                const std::vector<Piece>& fixed,
                long from,
                long to,
                const char* id,
                long top)
{
    std::string box = page.placed("width:" + percent(static_cast<double>(to - from) / upper_start));
    std::string svg = "<div class=\"barbox\"" + attr("id", box) + ">\n<svg class=\"bar\"" + attr("id", id) +
                      " width=\"100%\" height=\"60\"" +
                      attr("viewBox", num(from) + " 0 " + num(to - from) + " 100") +
                      " preserveAspectRatio=\"none\">\n";
    svg += "<rect class=\"space\"" + attr("x", num(from)) + " y=\"0\"" + attr("width", num(to - from)) +
           " height=\"100\" fill=\"#eeeeee\"><title>not in the memory chain</title></rect>\n";
    std::string labels;
    auto draw = [&](const Piece& p, const char* cls, long start, long bytes) {
        page.kinds.insert(p.kind);
        svg += "<rect" + attr("class", cls) + attr("x", num(start)) + " y=\"0\"" + attr("width", num(bytes)) +
               " height=\"100\"" + attr("fill", kind_of(p.kind).colour) + piece_attributes(p) + "><title>" +
               html_escaped(p.words) + "</title></rect>\n";
        if (p.held) {
            page.held = true;
            svg += "<rect class=\"mark\"" + attr("x", num(start)) + " y=\"0\"" + attr("width", num(bytes)) +
                   " height=\"14\"" + attr("fill", kind_of("program").colour) +
                   " pointer-events=\"none\"/>\n";
        }
        long shown = std::min(bytes, to - start);
        std::string place = page.placed("left:" + percent(static_cast<double>(start - from) / (to - from)) +
                                        ";width:" + percent(static_cast<double>(shown) / (to - from)));
        labels += "<div" + attr("class", std::string("lab") + (kind_of(p.kind).dark ? " dark" : "")) +
                  attr("id", place) + attr("data-start", num(start)) +
                  (p.row >= 0 ? attr("data-row", num(p.row)) : "") + "><span>" + html_escaped(p.label) +
                  "</span><span>" + html_escaped(size_text(p.bytes)) + "</span></div>\n";
    };
    for (const Piece& p : pieces)
        if (p.start >= from && p.start < to)
            draw(p, "block", p.start, p.bytes);
    // A block that runs on past the end of the bar before is drawn again
    // from the start of this one.
    for (const Piece& p : pieces)
        if (p.start < from && p.start + p.bytes > from)
            draw(p, "rest", from, std::min(p.start + p.bytes, to) - from);
    // A thin line at every block's start, so that neighbours of one kind
    // and blocks too small to see stay apart.
    for (const Piece& p : pieces)
        if (p.start >= from && p.start < to)
            svg += "<line class=\"edge\"" + attr("x1", num(p.start)) + " y1=\"0\"" +
                   attr("x2", num(p.start)) +
                   " y2=\"100\" stroke=\"#fff\" stroke-width=\"1\" vector-effect=\"non-scaling-stroke\" "
                   "pointer-events=\"none\"/>\n";
    // The top of conventional memory at 640 KB stands at the end of the first bar.
    if (top > from && top <= to) {
        page.top = true;
        svg += "<line class=\"top\"" + attr("x1", num(top)) + " y1=\"0\"" + attr("x2", num(top)) +
               " y2=\"100\" stroke=\"#d50000\" stroke-width=\"3\" vector-effect=\"non-scaling-stroke\">"
               "<title>top of conventional memory</title></line>\n";
    }
    svg += "</svg>\n";
    // The band of fixed areas, on the same scale.
    std::string band = "<svg class=\"band\" width=\"100%\" height=\"20\"" +
                       attr("viewBox", num(from) + " 0 " + num(to - from) + " 100") +
                       " preserveAspectRatio=\"none\">\n";
    std::string band_labels;
    for (const Piece& p : fixed) {
        if (p.start < from || p.start >= to)
            continue;
        long shown = std::min(p.bytes, to - p.start);
        page.kinds.insert(p.kind);
        band += "<rect class=\"area\"" + attr("x", num(p.start)) + " y=\"0\"" + attr("width", num(shown)) +
                " height=\"100\"" + attr("fill", kind_of(p.kind).colour) + piece_attributes(p) + "><title>" +
                html_escaped(p.words) + "</title></rect>\n";
        std::string place = page.placed("left:" + percent(static_cast<double>(p.start - from) / (to - from)) +
                                        ";width:" + percent(static_cast<double>(shown) / (to - from)));
        band_labels += "<div" +
                       attr("class", std::string("lab band") + (kind_of(p.kind).dark ? " dark" : "")) +
                       attr("id", place) + "><span>" + html_escaped(p.label) + "</span></div>\n";
    }
    band += "</svg>\n";
    return svg + labels + band + band_labels + "</div>\n";
}

// The address marks under a bar, in KB, each with its segment on hover.
std::string scale(Page& page, long from, long to)
{
    std::string box = page.placed("width:" + percent(static_cast<double>(to - from) / upper_start));
    std::string out = "<div class=\"scale\"" + attr("id", box) + ">";
    for (long at = from; at < to; at += tick_step_bytes) {
        char segment[16];
        std::snprintf(segment, sizeof segment, "%04lXh", at / 16);
        std::string place = page.placed("left:" + percent(static_cast<double>(at - from) / (to - from)));
        out += "<span" + attr("id", place) + attr("title", std::string("segment ") + segment) + ">" +
               num(at / 1024) + " KB</span>";
    }
    return out + "</div>\n";
}

// The blocks one by one: a cell's width grows with the logarithm of its
// size, never below the strip's minimum, so that every block can be seen,
// pointed at and read.
std::string strip(Page& page, const std::vector<Piece>& pieces, const char* id)
{
    std::string out = "<div class=\"strip\"" + attr("id", id) + ">\n";
    for (const Piece& p : pieces) {
        double weight = 1 + std::log2(1 + static_cast<double>(std::max(p.bytes, 0L)) / 16);
        char grow[32];
        std::snprintf(grow, sizeof grow, "flex-grow:%.3f", weight);
        std::string cls =
            "cell k-" + p.kind + (p.held ? " held" : "") + (kind_of(p.kind).dark ? " dark" : "");
        out += "<div" + attr("class", cls) + attr("id", page.placed(grow)) + piece_attributes(p) +
               attr("title", p.words) + "><span>" + html_escaped(p.label) + "</span><span>" +
               html_escaped(size_text(p.bytes)) + "</span></div>\n";
    }
    return out + "</div>\n";
}

// A small bar of used, free and other parts of a total, with the figures.
std::string total_bar(
    const char* name, long used, long free_amount, long total, const char* unit, const std::string& note)
{
    auto px = [total](long part) { return total > 0 ? std::clamp(part, 0L, total) * 300 / total : 0; };
    long used_px = px(used), free_px = std::min(px(free_amount), 300 - used_px);
    std::string out = "<div class=\"total\"" + attr("data-total", name) + "><b>" + name + "</b> " +
                      "<svg width=\"300\" height=\"14\"><rect width=\"300\" height=\"14\" fill=\"#bdbdbd\"/>"
                      "<rect" +
                      attr("width", num(used_px)) + " height=\"14\" fill=\"#1e88e5\"/><rect" +
                      attr("x", num(used_px)) + attr("width", num(free_px)) +
                      " height=\"14\" fill=\"#4caf50\"/>"
                      "</svg> " +
                      grouped(used) + " " + unit + " used, " + grouped(free_amount) + " " + unit +
                      " free of " + grouped(total) + " " + unit;
    if (!note.empty())
        out += "<br><small>" + html_escaped(note) + "</small>";
    return out + "</div>\n";
}

std::string absent_bar(const char* name, const std::string& why)
{
    return "<div class=\"total\"><b>" + std::string(name) + "</b> " + html_escaped(why) + "</div>\n";
}

// XMS, EMS and UMB. EMS "used" is what its handles hold, as the handle list
// shows it; a driver that takes EMS and XMS from one pool (DOSBox's, JemmEx)
// reports the same free memory twice, which the XMS bar says.
std::string totals(const json& doc)
{
    const json& s = doc["summary"];
    const json& ems = doc["ems"];
    bool xms = s["xms"].is_object();
    bool ems_figures = ems.is_object() && ems.contains("free_kb");
    bool one_pool =
        xms && ems_figures && std::labs(ems["free_kb"].get<long>() - s["xms"]["free_kb"].get<long>()) < 64;
    std::string pool = one_pool ? "EMS and XMS draw on one pool: their free memory is the same memory, "
                                  "not twice as much, and what one takes the other loses."
                                : "";
    std::string out;
    if (xms)
        out += total_bar("XMS",
                         s["xms"]["used_kb"].get<long>(),
                         s["xms"]["free_kb"].get<long>(),
                         s["xms"]["total_kb"].get<long>(),
                         "KB",
                         pool);
    else
        out += absent_bar("XMS", "none");
    if (ems_figures) {
        long held = 0;
        for (const json& h : ems["handles"])
            held += h["kb"].get<long>();
        long total = ems["total_kb"].get<long>(), free_kb = ems["free_kb"].get<long>();
        std::string note;
        long rest = total - held - free_kb;
        if (rest > 0)
            note = grouped(rest) + " KB of the total are neither free nor in an EMS handle.";
        out += total_bar("EMS", held, free_kb, total, "KB", note);
    } else if (ems.is_object() && ems["error"].is_object()) {
        out += absent_bar("EMS",
                          "a driver with its page frame at " + ems["page_frame"].get<std::string>() +
                              ", no figures (error " + ems["error"]["status"].dump() + " in function " +
                              ems["error"]["function"].get<std::string>() + "h)");
    } else {
        out += absent_bar("EMS", "none");
    }
    if (s["umb"].is_object())
        out += total_bar("UMB",
                         s["umb"]["used_bytes"].get<long>(),
                         s["umb"]["free_bytes"].get<long>(),
                         s["umb"]["total_bytes"].get<long>(),
                         "bytes",
                         "");
    else
        out += absent_bar("UMB", "none");
    return out;
}

// Who uses what: the owners' table of the report's /P as its facts hold it,
// one line per program (its blocks' bytes, headers included, in conventional
// memory, in upper memory and in all), then DOS and the system areas, then
// free memory, and the closing line. The reporting program's line is the
// memory the next program gets, and says so.
std::string owners_table(const json& programs, const std::string& own_psp)
{
    if (!programs.is_object())
        return "";
    std::string out =
        "<div class=\"side\">\n<table class=\"owners\">\n<caption>Who uses what, in bytes</caption>\n"
        "<thead><tr><th>owner</th><th>conventional</th><th>upper</th><th>all</th></tr></thead>\n<tbody>\n";
    auto figures = [](const json& line) {
        return "<td>" + grouped(line["conventional_bytes"].get<long>()) + "</td><td>" +
               grouped(line["upper_bytes"].get<long>()) + "</td><td>" +
               grouped(line["total_bytes"].get<long>()) + "</td>";
    };
    for (const json& o : programs["owners"]) {
        bool held = o["owner"].is_string() && o["owner"] == own_psp;
        out += "<tr" + attr("data-kind", o["kind"].get<std::string>()) +
               (o["owner"].is_string() ? attr("data-owner", o["owner"].get<std::string>()) : "") +
               (held ? attr("data-held", "reporter") : "") + "><td>" +
               html_escaped(plain_name(o["name"].get<std::string>())) +
               (held ? "<br><small>the reporting program: free when it ends</small>" : "") + "</td>" +
               figures(o) + "</tr>\n";
    }
    return out + "</tbody>\n<tfoot><tr><td>all</td>" + figures(programs) +
           "</tr></tfoot>\n</table>\n</div>\n";
}

// The report's bytes as the screen shows them, each map row in a span that
// the bars point to; pages apart, without the blank lines that pad them.
std::string report_text(const ReportFacts& facts)
{
    std::string html;
    size_t next = 0;
    size_t span = 0;
    for (size_t i = 0; i <= facts.report.size(); ++i) {
        if (span < facts.row_spans.size() && i == facts.row_spans[span].second && next == span + 1) {
            html += "</span>";
            ++span;
        }
        if (next < facts.row_spans.size() && i == facts.row_spans[next].first) {
            html += "<span class=\"row\"" + attr("data-row", num(static_cast<long>(next))) + ">";
            ++next;
        }
        if (i == facts.report.size())
            break;
        char c = facts.report[i];
        if (c == '\r')
            continue;
        if (c == '\f') {
            html += "\f";
            continue;
        }
        html += html_escaped(dos_text(std::string(1, c)));
    }
    // Pages: the padding before each form feed goes.
    std::string out;
    size_t start = 0;
    while (start <= html.size()) {
        size_t ff = html.find('\f', start);
        std::string page = html.substr(start, ff == std::string::npos ? std::string::npos : ff - start);
        while (!page.empty() && (page.back() == '\n' || page.back() == ' '))
            page.pop_back();
        if (!page.empty())
            out += (out.empty() ? "" : "\n<hr>") + page + "\n";
        if (ff == std::string::npos)
            break;
        start = ff + 1;
    }
    return out;
}

// The map's column names as the report's first page header gives them,
// without the program's name and page number that follow on its first line.
std::string column_names(const std::string& report)
{
    std::string lines;
    size_t at = 0;
    for (int line = 0; line < 3 && at < report.size(); ++line) {
        size_t end = report.find("\r\n", at);
        std::string text = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line == 0)
            text = text.substr(0, text.find('('));
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        lines += (line ? "\n" : "") + dos_text(text);
        if (end == std::string::npos)
            break;
        at = end + 2;
    }
    return lines;
}

const char page_style[] = R"(
body { font-family: sans-serif; margin: 16px; color: #222; }
h1 { font-size: 20px; margin: 0 0 4px 0; }
.what { color: #555; margin-bottom: 12px; }
.columns { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
.bars { flex: 1 1 700px; min-width: 0; }
.barbox { position: relative; }
.bar, .band { display: block; }
.bar { outline: 1px solid #999; outline-offset: -1px; }
.bar rect.block, .bar rect.rest, .band rect.area { cursor: pointer; }
.bar rect.selected, .band rect.selected { stroke: #000; stroke-width: 3; vector-effect: non-scaling-stroke; }
.lab { position: absolute; top: 10px; height: 44px; overflow: hidden; pointer-events: none; font-size: 11px;
       line-height: 14px; padding: 0 2px; box-sizing: border-box; }
.lab.band { top: 62px; height: 16px; font-size: 10px; }
.lab span, .cell span { display: block; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.dark { color: #fff; }
.scale { position: relative; height: 16px; font: 11px monospace; color: #555; margin-bottom: 10px; }
.scale span { position: absolute; border-left: 1px solid #999; padding-left: 2px; }
.strip { display: flex; flex-wrap: wrap; margin-bottom: 10px; }
.cell { flex: 1 1 0; min-width: 8px; height: 40px; box-sizing: border-box; border-right: 1px solid #fff;
        font-size: 11px; line-height: 14px; padding: 4px 2px; overflow: hidden; cursor: pointer; }
.cell.held { border-top: 6px solid #1e88e5; padding-top: 0; }
.cell.selected { outline: 3px solid #000; outline-offset: -3px; }
.side { flex: 0 0 auto; }
table.owners { border-collapse: collapse; font-size: 13px; }
table.owners caption { text-align: left; font-weight: bold; padding-bottom: 4px; }
table.owners th, table.owners td { padding: 2px 6px; border-bottom: 1px solid #ddd; text-align: right; }
table.owners th:first-child, table.owners td:first-child { text-align: left; }
table.owners tfoot td { font-weight: bold; border-top: 2px solid #999; }
table.owners tr[data-held] td:first-child { border-left: 6px solid #4caf50; }
.legend span { display: inline-block; margin-right: 12px; font-size: 13px; }
.legend i { display: inline-block; width: 12px; height: 12px; margin-right: 4px; vertical-align: middle; }
.legend i.held { border-top: 4px solid #1e88e5; box-sizing: border-box; }
.legend i.space { background: #eeeeee; }
.legend i.top { background: #d50000; width: 3px; }
#info { font-size: 14px; background: #f5f5f5; padding: 6px; margin: 8px 0; }
#info pre { font: 13px monospace; margin: 4px 0 0 0; }
.total { font-size: 13px; margin: 4px 0; }
.total b { display: inline-block; width: 40px; }
.total svg { vertical-align: middle; }
pre.screen { background: #000; color: #aaa; font: 15px/1.15 "DejaVu Sans Mono", monospace; padding: 8px;
             display: inline-block; min-width: 80ch; }
pre.screen hr { border: 0; border-top: 1px dashed #555; }
pre.screen .row { cursor: pointer; }
pre.screen .row.selected { background: #00a; color: #fff; }
)";

// Describes a block in #info when the pointer is on it, selects it (in the
// bars, the strips and the report) on a click or the keyboard, and keeps the
// selected row in the address: page.html#row=N selects the N-th map row.
const char page_script[] = R"(
window.addEventListener('error', function (e) { document.body.dataset.error = String(e.message); });
(function () {
  var data = JSON.parse(document.getElementById('page-data').textContent);
  var info = document.getElementById('info');
  var chosen = null;
  function describe(el) {
    if (!el) { info.hidden = true; info.replaceChildren(); return; }
    var row = el.dataset.row !== undefined ? data.rows[+el.dataset.row] : null;
    var words = document.createElement('div');
    var title = el.querySelector('title');
    words.textContent = row ? row.words : (title ? title.textContent : el.title);
    info.replaceChildren(words);
    if (row) {
      var text = document.createElement('pre');
      text.textContent = data.columns + '\n' + row.text;
      info.appendChild(text);
    }
    info.hidden = false;
  }
  function select(el) {
    chosen = el;
    document.querySelectorAll('.selected').forEach(function (s) { s.classList.remove('selected'); });
    if (el.dataset.row !== undefined) {
      document.querySelectorAll('[data-row="' + el.dataset.row + '"]').forEach(function (s) { s.classList.add('selected'); });
      history.replaceState(null, '', '#row=' + el.dataset.row);
    } else {
      el.classList.add('selected');
    }
    describe(el);
  }
  document.querySelectorAll('rect.block, rect.rest, rect.area, .cell, span.row').forEach(function (el) {
    el.addEventListener('mouseenter', function () { describe(el); });
    el.addEventListener('mouseleave', function () { describe(chosen); });
    el.addEventListener('click', function () { select(el); });
    el.addEventListener('focus', function () { select(el); });
  });
  var wanted = /^#row=(\d+)$/.exec(location.hash);
  var first = wanted && document.querySelector('rect.block[data-row="' + wanted[1] + '"]');
  if (first) select(first);
  // The drawn size of every block, for whoever checks the page.
  document.querySelectorAll('rect.block, rect.rest, .cell, .lab').forEach(function (r) {
    r.dataset.drawnWidth = r.getBoundingClientRect().width.toFixed(4);
  });
  document.body.dataset.drawn = 'yes';
})();
)";

std::string legend(const Page& page, bool gaps)
{
    std::string out = "<div class=\"legend\">";
    for (const Kind& k : kinds)
        if (page.kinds.count(k.name))
            out += "<span" + attr("data-kind", k.name) + "><i" + attr("class", std::string("k-") + k.name) +
                   "></i>" + k.legend + "</span>";
    if (page.held)
        out += "<span data-kind=\"held\"><i class=\"k-free held\"></i>free, held by the reporting "
               "program</span>";
    if (gaps)
        out += "<span data-kind=\"space\"><i class=\"space\"></i>not in the memory chain</span>";
    if (page.top)
        out += "<span data-kind=\"top\"><i class=\"top\"></i>top of conventional memory</span>";
    return out + "</div>\n";
}

}  // namespace

std::string html_escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string script_json(const json& value)
{
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out;
    // These bytes stand only inside strings of the dump, where an escape
    // means the same character.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
                 (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string machine_page(const ReportFacts& facts)
{
    const json& doc = facts.doc;
    Page page;
    Layout l = lay_out(doc);
    long top = linear(doc["top_of_conventional"]);
    long upper_end = l.hma ? space_end : hma_start;

    std::string body = "<div class=\"columns\">\n<div class=\"bars\">\n";
    // A block is drawn in the bar where its first data paragraph lies: the
    // block whose header is the last conventional paragraph belongs to upper
    // memory, and one that runs on past a bar's end is drawn whole (the bar
    // cuts it off) and its rest again at the start of the next bar.
    std::vector<Piece> all = l.conventional;
    all.insert(all.end(), l.upper.begin(), l.upper.end());
    body += "<p>Conventional memory, 0 to 640 KB</p>\n" +
            bar(page, all, l.fixed, 0, upper_start, "conventional", top) + scale(page, 0, upper_start);
    body += std::string("<p>Upper memory, 640 KB to 1 MB") + (l.hma ? ", and the high memory area" : "") +
            " (on the same scale)</p>\n" + bar(page, all, l.fixed, upper_start, upper_end, "upper", top) +
            scale(page, upper_start, upper_end);
    body += "<p>Block by block (every block at least 8 px wide, wider as it grows)</p>\n" +
            strip(page, l.conventional, "strip-conventional") + strip(page, l.upper, "strip-upper");
    body += "<div id=\"info\" hidden></div>\n" + totals(doc) + "</div>\n";
    body += owners_table(doc.contains("programs") ? doc["programs"] : json(nullptr),
                         doc["own_psp"].get<std::string>()) +
            "</div>\n";
    // Grey shows wherever the chain, the fixed rows and the HMA leave space.
    std::vector<std::pair<long, long>> spans;
    std::vector<std::string> words_of_row(doc["rows"].size());
    for (const Piece& p : all) {
        page.kinds.insert(p.kind);
        spans.push_back({p.row >= 0 ? p.start - 16 : p.start, p.start + std::max(p.bytes, 0L)});
        if (p.row >= 0)
            words_of_row[static_cast<size_t>(p.row)] = p.words;
    }
    std::sort(spans.begin(), spans.end());
    long reached = 0;
    for (const auto& s : spans)
        if (s.first <= reached)
            reached = std::max(reached, s.second);
    bool gaps = reached < upper_end;

    std::string title = "ZEPLOD: " + doc["image"]["name"].get<std::string>();
    std::string head = "<h1>" + html_escaped(title) + "</h1>\n";
    head += "<div class=\"what\">" + html_escaped(doc["image"]["description"].get<std::string>()) + "<br>" +
            html_escaped(doc["dos"]["flavour"].get<std::string>() + " " +
                         doc["dos"]["version_text"].get<std::string>()) +
            ", " + num(static_cast<long>(doc["rows"].size())) + " memory blocks; " +
            grouped(doc["summary"]["conventional"]["available_bytes"].get<long>()) +
            " bytes of conventional memory free. Point at a block or select it to see its row.</div>\n";
    head += legend(page, gaps);

    std::string kind_rules;
    for (const Kind& k : kinds)
        kind_rules += std::string(".k-") + k.name + "{background:" + k.colour + "}\n";
    std::string style = page_style + kind_rules + page.rules;
    std::string script = page_script;

    json data;
    data["columns"] = column_names(facts.report);
    data["rows"] = json::array();
    size_t index = 0;
    for (const json& r : doc["rows"])
        data["rows"].push_back({{"words", words_of_row[index++]}, {"text", r["text"]}});

    std::string policy = "default-src 'none'; script-src 'sha256-" + sha256_base64(script) +
                         "'; style-src 'sha256-" + sha256_base64(style) +
                         "'; base-uri 'none'; form-action 'none'";
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\"" +
                       attr("content", policy) + ">\n<title>" + html_escaped(title) + "</title>\n<style>" +
                       style + "</style>\n</head>\n<body>\n";
    html += head + body;
    html += "<h2>The report</h2>\n<pre class=\"screen\">" + report_text(facts) + "</pre>\n";
    html += "<script type=\"application/json\" id=\"page-data\">" + script_json(data) + "</script>\n";
    html += "<script>" + script + "</script>\n</body>\n</html>\n";
    return html;
}
