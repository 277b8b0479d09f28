// Writes the page of a machine from its facts. The bars are drawn here, in
// SVG whose units are bytes, so that every width is exact; the page's small
// script only shows a block's row when the pointer is on it or it is
// selected, and marks the page as drawn.
#include "views/html.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

using json = nlohmann::ordered_json;

namespace {

// Bytes of the two bars: conventional memory up to 640 KB, then upper
// memory and the HMA up to 10FFF0h, on one scale.
constexpr long upper_start = 0xA0000;
constexpr long space_end = 0x10FFF0;
constexpr long hma_start = 0x100000;
// The zoomed bar: the first 64 KB, where DOS and the small resident
// programs sit.
constexpr long zoom_end = 0x10000;

std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

long linear(const json& segment)
{
    return std::strtol(segment.get<std::string>().c_str(), nullptr, 16) * 16L;
}

std::string num(long v)
{
    return std::to_string(v);
}

// The kinds of block, their colours and what the legend calls them.
const struct Kind {
    const char* name;
    const char* colour;
    const char* text;
} kinds[] = {
    {"free", "#4caf50", "free"},         {"program", "#1e88e5", "program"},
    {"environment", "#90caf9", "environment"}, {"shell", "#8e24aa", "shell"},
    {"dos", "#fb8c00", "DOS"},           {"device", "#8d6e63", "device"},
    {"video", "#e91e63", "video"},       {"rom", "#757575", "ROM, reserved"},
    {"page_frame", "#fdd835", "page frame"}, {"umb", "#26a69a", "UMB"},
    {"bios", "#455a64", "BIOS"},         {"unknown", "#bdbdbd", "unknown"},
};

const char* colour_of(const std::string& kind)
{
    for (const Kind& k : kinds)
        if (kind == k.name)
            return k.colour;
    return "#bdbdbd";
}

// One block from `start` for `bytes`; the zoomed bar's copies are of class
// "zoom", the bars' own of class "block".
void rect(std::string& svg, const char* cls, long start, long bytes, const std::string& kind,
          const std::string& attributes, const std::string& title)
{
    svg += "<rect class=\"" + std::string(cls) + "\" x=\"" + num(start) + "\" y=\"0\" width=\"" + num(bytes) +
           "\" height=\"100\" fill=\"" + colour_of(kind) + "\" data-kind=\"" + kind + "\" data-start=\"" +
           num(start) + "\" data-bytes=\"" + num(bytes) + "\" " + attributes + "><title>" + escape(title) +
           "</title></rect>\n";
}

// The width of a bar of `bytes`, on the scale of conventional memory's.
std::string bar_width(long bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f%%", 100.0 * static_cast<double>(bytes) / upper_start);
    return text;
}

// A bar of the address space from `from` to `to`: its SVG, in bytes across.
// The zoomed bar shows the same blocks, cut at its end.
std::string bar(const json& doc, long from, long to, const char* id, bool zoom = false)
{
    const char* cls = zoom ? "zoom" : "block";
    std::string svg = "<svg id=\"" + std::string(id) + "\" class=\"bar\" style=\"width:" +
                      (zoom ? std::string("100%") : bar_width(to - from)) + "\" height=\"60\" viewBox=\"" + num(from) +
                      " 0 " + num(to - from) + " 100\" preserveAspectRatio=\"none\">\n";
    svg += "<rect class=\"space\" x=\"" + num(from) + "\" y=\"0\" width=\"" + num(to - from) +
           "\" height=\"100\" fill=\"#eeeeee\"><title>not in the memory chain</title></rect>\n";
    int index = 0;
    for (const json& a : doc["low_areas"]) {
        long start = linear(a["segment"]);
        if (start >= from && start < to)
            rect(svg, cls, start, std::min(a["bytes"].get<long>(), to - start), a["class"], "data-area=\"low\"",
                 a["what"].get<std::string>() + ", " + a["bytes"].dump() + " bytes");
    }
    // A block is drawn from its first data paragraph, the header left out,
    // in the bar where that paragraph lies: the block whose header is the
    // last conventional paragraph belongs to upper memory.
    // A block that runs on past the bar's end is drawn whole (the bar cuts
    // it off), and its rest again at the start of the next bar.
    for (const json& r : doc["rows"]) {
        long start = linear(r["segment"]) + 16;
        long bytes = r["bytes"].get<long>();
        std::string row = "data-row=\"" + num(index) + "\" tabindex=\"0\"";
        if (start >= from && start < to)
            rect(svg, cls, start, zoom ? std::min(bytes, to - start) : bytes, r["class"], row,
                 r["text"].get<std::string>());
        else if (!zoom && start < from && start + bytes > from)
            rect(svg, "rest", from, std::min(start + bytes, to) - from, r["class"], row, r["text"].get<std::string>());
        ++index;
    }
    // A thin line at every block's header, so that neighbours of one kind
    // and blocks too small to see stay apart.
    for (const json& r : doc["rows"]) {
        long header = linear(r["segment"]);
        if (header >= from && header < to)
            svg += "<line class=\"edge\" x1=\"" + num(header) + "\" y1=\"0\" x2=\"" + num(header) +
                   "\" y2=\"100\" stroke=\"#fff\" stroke-width=\"1\" vector-effect=\"non-scaling-stroke\" "
                   "pointer-events=\"none\"/>\n";
    }
    if (from <= hma_start && to >= space_end) {
        const json& hma = doc["hma"];
        std::string what = "high memory area";
        std::string kind = "unknown";
        if (doc["dos"]["in_hma"]) {
            what += ": DOS" + (hma["dos_bytes"].is_number() ? " uses " + hma["dos_bytes"].dump() + " bytes" : "");
            kind = "dos";
        } else if (hma["available"] == true) {
            what += ": free";
            kind = "free";
        } else if (!hma["exists"].get<bool>()) {
            what += ": none";
        }
        rect(svg, cls, hma_start, space_end - hma_start, kind, "data-area=\"hma\"", what);
    }
    const json& ems = doc["ems"];
    if (ems.is_object()) {
        long frame = linear(ems["page_frame"]);
        if (frame >= from && frame < to)
            svg += "<rect class=\"frame\" x=\"" + num(frame) + "\" y=\"2\" width=\"65536\" height=\"96\" fill=\"none\" "
                   "stroke=\"#000\" stroke-width=\"2\" stroke-dasharray=\"6 4\" vector-effect=\"non-scaling-stroke\">"
                   "<title>EMS page frame at " + ems["page_frame"].get<std::string>() + "</title></rect>\n";
    }
    long top = linear(doc["top_of_conventional"]);
    if (top > from && top < to)
        svg += "<line class=\"top\" x1=\"" + num(top) + "\" y1=\"0\" x2=\"" + num(top) +
               "\" y2=\"100\" stroke=\"#d50000\" stroke-width=\"3\" vector-effect=\"non-scaling-stroke\">"
               "<title>top of conventional memory</title></line>\n";
    svg += "</svg>\n";
    return svg;
}

// The address marks under a bar, `step` bytes apart.
std::string scale(long from, long to, long step, bool zoom = false)
{
    std::string out = "<div class=\"scale\" style=\"width:" + (zoom ? std::string("100%") : bar_width(to - from)) + "\">";
    for (long at = from; at < to; at += step) {
        char text[32], left[32];
        std::snprintf(text, sizeof text, "%04lX", at / 16);
        std::snprintf(left, sizeof left, "%.4f%%", 100.0 * static_cast<double>(at - from) / (to - from));
        out += "<span style=\"left:" + std::string(left) + "\">" + text + "</span>";
    }
    return out + "</div>\n";
}

// A small bar: used and free of a total, with the figures.
std::string total_bar(const char* name, const json& total, const json& free_amount, const char* unit,
                      const std::string& without = "none")
{
    if (!total.is_number() || !free_amount.is_number())
        return "<div class=\"total\"><b>" + std::string(name) + "</b> " + escape(without) + "</div>\n";
    long t = total.get<long>(), f = free_amount.get<long>();
    long used_width = t > 0 ? (t - f) * 300 / t : 0;
    return "<div class=\"total\" data-total=\"" + std::string(name) + "\"><b>" + name + "</b> " +
           "<svg width=\"300\" height=\"14\"><rect width=\"300\" height=\"14\" fill=\"#4caf50\"/><rect width=\"" +
           num(used_width < 0 ? 0 : used_width) + "\" height=\"14\" fill=\"#1e88e5\"/></svg> " + num(t - f) + " " +
           unit + " used, " + num(f) + " " + unit + " free of " + num(t) + " " + unit + "</div>\n";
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
            html += "<span class=\"row\" data-row=\"" + num(static_cast<long>(next)) + "\">";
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
        html += escape(dos_text(std::string(1, c)));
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

const char page_style[] = R"(
body { font-family: sans-serif; margin: 16px; color: #222; }
h1 { font-size: 20px; margin: 0 0 4px 0; }
.what { color: #555; margin-bottom: 12px; }
.bar { display: block; border: 1px solid #999; }
.bar rect.block, .bar rect.zoom, .bar rect.rest { cursor: pointer; }
.bar rect.selected { stroke: #000; stroke-width: 3; vector-effect: non-scaling-stroke; }
.scale { position: relative; height: 16px; font: 11px monospace; color: #555; margin-bottom: 10px; }
.scale span { position: absolute; }
.legend span { display: inline-block; margin-right: 12px; font-size: 13px; }
.legend i { display: inline-block; width: 12px; height: 12px; margin-right: 4px; vertical-align: middle; }
#info { font: 14px monospace; background: #f5f5f5; padding: 6px; min-height: 18px; white-space: pre; margin: 8px 0; }
.total { font-size: 13px; margin: 4px 0; }
.total b { display: inline-block; width: 40px; }
.total svg { vertical-align: middle; }
pre.screen { background: #000; color: #aaa; font: 15px/1.15 "DejaVu Sans Mono", monospace; padding: 8px;
             display: inline-block; min-width: 80ch; }
pre.screen hr { border: 0; border-top: 1px dashed #555; }
pre.screen .row { cursor: pointer; }
pre.screen .row.selected { background: #00a; color: #fff; }
)";

// Shows a block's row in #info and marks it in the bars and the report.
const char page_script[] = R"(
window.addEventListener('error', function (e) { document.body.dataset.error = String(e.message); });
(function () {
  var info = document.getElementById('info');
  var rows = JSON.parse(document.getElementById('row-texts').textContent);
  function show(el, keep) {
    if (el.dataset.row !== undefined) info.textContent = rows[+el.dataset.row];
    else info.textContent = el.querySelector('title').textContent;
    if (!keep) return;
    document.querySelectorAll('.selected').forEach(function (s) { s.classList.remove('selected'); });
    if (el.dataset.row !== undefined)
      document.querySelectorAll('[data-row="' + el.dataset.row + '"]').forEach(function (s) { s.classList.add('selected'); });
    else el.classList.add('selected');
  }
  document.querySelectorAll('rect.block, rect.zoom, rect.rest, span.row').forEach(function (el) {
    el.addEventListener('mouseenter', function () { show(el, false); });
    el.addEventListener('click', function () { show(el, true); });
    el.addEventListener('focus', function () { show(el, true); });
  });
  // page.html#row=N selects the N-th block (from 0) of the map.
  var wanted = /^#row=(\d+)$/.exec(location.hash);
  var first = wanted && document.querySelector('rect.block[data-row="' + wanted[1] + '"]');
  if (first) show(first, true);
  // The drawn size of every block, for whoever checks the page.
  document.querySelectorAll('rect.block, rect.zoom').forEach(function (r) {
    r.dataset.drawnWidth = r.getBoundingClientRect().width.toFixed(4);
  });
  document.body.dataset.drawn = 'yes';
})();
)";

}  // namespace

std::string machine_page(const ReportFacts& facts)
{
    const json& doc = facts.doc;
    std::string title = "ZEPLOD: " + doc["image"]["name"].get<std::string>();
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                       escape(title) + "</title>\n<style>" + page_style + "</style>\n</head>\n<body>\n";
    html += "<h1>" + escape(title) + "</h1>\n";
    html += "<div class=\"what\">" + escape(doc["image"]["description"].get<std::string>()) + "<br>" +
            escape(doc["dos"]["flavour"].get<std::string>() + " " + doc["dos"]["version_text"].get<std::string>()) +
            ", " + num(doc["rows"].size()) + " memory blocks; " +
            num(doc["summary"]["conventional"]["available_bytes"].get<long>()) +
            " bytes of conventional memory free. Point at a block or select it to see its row.</div>\n";
    html += "<div class=\"legend\">";
    for (const Kind& k : kinds)
        html += std::string("<span><i style=\"background:") + k.colour + "\"></i>" + k.text + "</span>";
    html += "<span><i style=\"background:#eeeeee\"></i>not in the chain</span>"
            "<span><i style=\"border:2px dashed #000;box-sizing:border-box\"></i>EMS page frame</span>"
            "<span><i style=\"background:#d50000;width:3px\"></i>top of conventional memory</span></div>\n";
    html += "<p>Conventional memory, 0 to 640 KB</p>\n" + bar(doc, 0, upper_start, "conventional") +
            scale(0, upper_start, 0x10000);
    html += "<p>Upper memory, 640 KB to 1 MB, and the high memory area (on the same scale)</p>\n" +
            bar(doc, upper_start, space_end, "upper") + scale(upper_start, space_end, 0x10000);
    html += "<p>The first 64 KB, ten times larger</p>\n" + bar(doc, 0, zoom_end, "zoom", true) +
            scale(0, zoom_end, 0x1000, true);
    html += "<div id=\"info\"></div>\n";
    const json& s = doc["summary"];
    const json& ems = doc["ems"];
    html += total_bar("XMS", s["xms"].is_object() ? s["xms"]["total_kb"] : json(nullptr),
                      s["xms"].is_object() ? s["xms"]["free_kb"] : json(nullptr), "KB");
    std::string no_ems = "none";
    if (ems.is_object() && ems["error"].is_object())
        no_ems = "a driver with its page frame at " + ems["page_frame"].get<std::string>() + ", no figures (error " +
                 ems["error"]["status"].dump() + " in function " + ems["error"]["function"].get<std::string>() + "h)";
    html += total_bar("EMS", ems.is_object() && ems.contains("total_kb") ? ems["total_kb"] : json(nullptr),
                      ems.is_object() && ems.contains("free_kb") ? ems["free_kb"] : json(nullptr), "KB", no_ems);
    html += total_bar("UMB", s["umb"].is_object() ? s["umb"]["total_bytes"] : json(nullptr),
                      s["umb"].is_object() ? s["umb"]["free_bytes"] : json(nullptr), "bytes");
    html += "<h2>The report</h2>\n<pre class=\"screen\">" + report_text(facts) + "</pre>\n";
    json texts = json::array();
    for (const json& r : doc["rows"])
        texts.push_back(r["text"]);
    std::string texts_json = texts.dump();
    // "</" cannot end the script element early once written as "<\/".
    for (size_t at = 0; (at = texts_json.find("</", at)) != std::string::npos; at += 3)
        texts_json.replace(at, 2, "<\\/");
    html += "<script type=\"application/json\" id=\"row-texts\">" + texts_json + "</script>\n";
    html += std::string("<script>") + page_script + "</script>\n</body>\n</html>\n";
    return html;
}
