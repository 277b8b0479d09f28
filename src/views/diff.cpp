// Compares the facts of two machines block by block and figure by figure.
#include "views/diff.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using json = nlohmann::ordered_json;

namespace {

// Builds a comparison document from two sets of facts and renders it as text. match_rows pairs the
// map rows by index, diff_facts names what happened to each pair and adds the summary figures, and
// diff_text and diff_differs work from the finished document alone. The input documents stay
// unchanged. Segments travel as hexadecimal text and are turned into numbers where distance or
// order matters, so "02A0" becomes 672.
unsigned segment_of(const json& row)
{
    return static_cast<unsigned>(std::strtoul(row["segment"].get<std::string>().c_str(), nullptr, 16));
}

// The row as the comparison shows it.
json block(const json& row)
{
    return json{{"segment", row["segment"]}, {"bytes", row["bytes"]},   {"type", row["type"]},
                {"owner_name", row["owner_name"]}, {"owner", row["owner"]}, {"area", row["area"]}};
}

// The owner segment is left out on purpose of this test: a program loaded elsewhere has another
// segment but is still the same kind.
bool same_kind(const json& x, const json& y)
{
    return x["owner_name"] == y["owner_name"] && x["type"] == y["type"];
}

// A program's block that went high is the same block moved; free blocks in
// conventional and in upper memory are different pieces of memory.
bool may_pair(const json& x, const json& y)
{
    // Owner "0000" marks a free block, so a free block pairs within its own area, while an owned
    // one may also pair across areas.
    return same_kind(x, y) && (x["area"] == y["area"] || x["owner"] != "0000");
}

// Pairs rows of A with rows of B: first those of the same kind (owner name
// and type), in the same area before across and nearest segments first,
// then the rest that sit at the same segment.
std::vector<std::pair<int, int>> match_rows(const json& a, const json& b)
{
    // An index of -1 stands for a missing partner; at most one side of a pair is -1.
    std::vector<std::pair<int, int>> pairs;
    std::vector<bool> used_a(a.size()), used_b(b.size());
    // One possible pairing: whether it crosses areas, how many paragraphs lie between the blocks,
    // and the row indexes in A and B.
    struct Candidate {
        bool across;
        unsigned distance;
        int i, j;
    };
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            if (may_pair(a[i], b[j])) {
                // Converted to signed before subtracting, since an unsigned difference would wrap
                // when B's block lies higher.
                int d = static_cast<int>(segment_of(a[i])) - static_cast<int>(segment_of(b[j]));
                candidates.push_back({a[i]["area"] != b[j]["area"], static_cast<unsigned>(std::abs(d)),
                                      static_cast<int>(i), static_cast<int>(j)});
            }
    // The sort is stable, so equal candidates keep the row order of A, then of B, and the result
    // is repeatable.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
        // When just one of the two crosses areas, the other goes first whatever the distances:
        // 500h paragraphs within the area beat 10h across.
        return x.across != y.across ? y.across : x.distance < y.distance;
    });
    // Takes candidates greedily, best first, and uses each row once. With one block at 1000h in A
    // and two of its kind at 1000h and 1200h in B, the distance of 0 wins and the block at 1200h
    // is left over.
    for (const Candidate& c : candidates)
        if (!used_a[c.i] && !used_b[c.j]) {
            used_a[c.i] = used_b[c.j] = true;
            pairs.push_back({c.i, c.j});
        }
    // Must follow the pass by kind, or a block that moved into another's old place would be paired
    // with the wrong one. The inner loop stops once row i has a partner.
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size() && !used_a[i]; ++j)
            if (!used_b[j] && a[i]["segment"] == b[j]["segment"]) {
                used_a[i] = used_b[j] = true;
                pairs.push_back({static_cast<int>(i), static_cast<int>(j)});
            }
    // What is still unused has no counterpart: rows of A vanished, rows of B appeared.
    for (size_t i = 0; i < a.size(); ++i)
        if (!used_a[i])
            pairs.push_back({static_cast<int>(i), -1});
    for (size_t j = 0; j < b.size(); ++j)
        if (!used_b[j])
            pairs.push_back({-1, static_cast<int>(j)});
    return pairs;
}

// The figures compared, by their place in the facts.
const struct Figure {
    // The identifier stored in the comparison; diff_text finds the printed label by it.
    const char* name;
    const char* text;
    // The object under "summary" that holds the field; it may be null when the machine has no such
    // memory.
    const char* group;
    const char* field;
} figures[] = {
    {"free_conventional_bytes", "free conventional (bytes)", "conventional", "available_bytes"},
    {"largest_free_block_bytes", "largest free block (bytes)", "conventional", "largest_free_bytes"},
    {"umb_free_bytes", "UMB free (bytes)", "umb", "free_bytes"},
    {"umb_largest_bytes", "largest UMB (bytes)", "umb", "largest_bytes"},
    {"xms_free_kb", "XMS free (KB)", "xms", "free_kb"},
};

json figure_of(const json& facts, const Figure& f)
{
    // A null group yields a null figure, which keeps "not there" apart from a figure of 0.
    const json& group = facts["summary"][f.group];
    return group.is_object() ? group[f.field] : json(nullptr);
}

// Appends a formatted line without the blanks a name may end in.
void add_line(std::string& out, const char* text)
{
    // Trailing line ends are stripped as well and one is added back, so a line that snprintf cut
    // short still ends in \n.
    std::string l = text;
    while (!l.empty() && (l.back() == ' ' || l.back() == '\n'))
        l.pop_back();
    out += l + "\n";
}

std::string cell(const json& value)
{
    // Strings are taken as they are, because dump would put quotes around them.
    return value.is_null() ? "-" : value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

json diff_facts(const json& a, const json& b)
{
    json d;
    d["zeplod_diff"] = diff_json_version;
    d["a"] = a["image"];
    d["b"] = b["image"];
    json blocks = json::array();
    int unchanged = 0;
    std::vector<std::pair<unsigned, json>> ordered;
    // The document keeps one entry for each pair that changed; the others are merely counted.
    for (auto [i, j] : match_rows(a["rows"], b["rows"])) {
        json entry;
        std::string change;
        if (j < 0) {
            change = "vanished";
        } else if (i < 0) {
            change = "appeared";
        } else {
            const json &x = a["rows"][i], &y = b["rows"][j];
            bool moved = x["segment"] != y["segment"];
            bool resized = x["bytes"] != y["bytes"];
            // Different kinds were paired by equal segments, so such a pair cannot have moved and
            // its size alone remains to be tested.
            if (!same_kind(x, y))
                change = resized ? "replaced_resized" : "replaced";
            else if (moved && resized)
                change = "moved_resized";
            else if (moved)
                change = "moved";
            else if (resized)
                change = "resized";
        }
        // Same kind, segment and size leave change empty; a different owner segment by itself does
        // not count as a change.
        if (change.empty()) {
            ++unchanged;
            continue;
        }
        entry["change"] = change;
        entry["a"] = i < 0 ? json(nullptr) : block(a["rows"][i]);
        entry["b"] = j < 0 ? json(nullptr) : block(b["rows"][j]);
        // Signed, B minus A: 16384 bytes shrinking to 12288 give -4096. One-sided entries lack the
        // field, which diff_text tests for.
        if (i >= 0 && j >= 0)
            entry["bytes_change"] = b["rows"][j]["bytes"].get<int64_t>() - a["rows"][i]["bytes"].get<int64_t>();
        // In the order of the chain: where the block is in B, or was in A.
        ordered.push_back({segment_of(j < 0 ? a["rows"][i] : b["rows"][j]), entry});
    }
    // A vanished block and a new one can share a segment; the stable sort keeps such ties in the
    // order of match_rows.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& o : ordered)
        blocks.push_back(o.second);
    d["blocks"] = blocks;
    d["unchanged_blocks"] = unchanged;
    json summary = json::array();
    for (const Figure& f : figures) {
        json x = figure_of(a, f), y = figure_of(b, f);
        // Without a number on both sides there is no difference to give, so the change is null
        // rather than 0.
        json change = x.is_number() && y.is_number() ? json(y.get<int64_t>() - x.get<int64_t>()) : json(nullptr);
        summary.push_back({{"figure", f.name}, {"a", x}, {"b", y}, {"change", change}});
    }
    d["summary"] = summary;
    return d;
}

bool diff_differs(const json& d)
{
    if (!d["blocks"].empty())
        return true;
    // Compares the figures and not "change", which is null when a figure exists on one side alone;
    // that case counts as different too.
    for (const json& f : d["summary"])
        if (f["a"] != f["b"])
            return true;
    return false;
}

std::string diff_text(const json& d)
{
    std::string out;
    char line[256];
    auto name = [](const json& image) { return image["name"].get<std::string>(); };
    out += "A: " + name(d["a"]) + "\nB: " + name(d["b"]) + "\n\n";
    if (d["blocks"].empty()) {
        out += "Blocks: no change\n";
    } else {
        std::snprintf(line, sizeof line, "%-16s %6s %8s   %6s %8s %9s  %-11s  %s\n", "Block", "A at", "bytes",
                      "B at", "bytes", "change", "type", "owner");
        add_line(out, line);
        for (const json& e : d["blocks"]) {
            const json& x = e["a"];
            const json& y = e["b"];
            // The side that supplies name and type: B's, or A's when the block vanished.
            const json& any = y.is_null() ? x : y;
            std::string change = e["change"];
            std::replace(change.begin(), change.end(), '_', ' ');
            // A block on one side alone counts with its full size: minus when it vanished, plus
            // when it appeared.
            std::string delta = e.contains("bytes_change") ? e["bytes_change"].dump()
                                : y.is_null() ? "-" + x["bytes"].dump() : "+" + y["bytes"].dump();
            // dump writes a minus but no plus, so growth gets its sign here; 4096 becomes "+4096"
            // and 0 stays bare.
            if (delta[0] != '-' && delta[0] != '+' && delta != "0")
                delta = "+" + delta;
            std::string owner = any["owner_name"];
            if (!x.is_null() && !y.is_null() && x["owner_name"] != y["owner_name"])
                owner = x["owner_name"].get<std::string>() + " -> " + owner;
            std::string type = any["type"];
            if (!x.is_null() && !y.is_null() && x["type"] != y["type"])
                type = x["type"].get<std::string>() + " -> " + type;
            // The strings behind these c_str calls are temporaries that live until the call ends.
            // Output longer than the buffer is cut, not overrun.
            std::snprintf(line, sizeof line, "%-16s %6s %8s   %6s %8s %9s  %-11s  %s\n", change.c_str(),
                          x.is_null() ? "-" : cell(x["segment"]).c_str(), x.is_null() ? "-" : cell(x["bytes"]).c_str(),
                          y.is_null() ? "-" : cell(y["segment"]).c_str(), y.is_null() ? "-" : cell(y["bytes"]).c_str(),
                          delta.c_str(), type.c_str(), owner.c_str());
            add_line(out, line);
        }
    }
    std::snprintf(line, sizeof line, "%d block%s the same\n\n", d["unchanged_blocks"].get<int>(),
                  d["unchanged_blocks"] == 1 ? "" : "s");
    out += line;
    std::snprintf(line, sizeof line, "%-28s %10s %10s %10s\n", "Summary", "A", "B", "change");
    out += line;
    for (const json& f : d["summary"]) {
        // Stays empty for a figure that the table does not know.
        const char* text = "";
        for (const Figure& g : figures)
            if (f["figure"] == g.name)
                text = g.text;
        std::string change = cell(f["change"]);
        if (f["change"].is_number() && f["change"].get<int64_t>() > 0)
            change = "+" + change;
        std::snprintf(line, sizeof line, "%-28s %10s %10s %10s\n", text, cell(f["a"]).c_str(), cell(f["b"]).c_str(),
                      change.c_str());
        out += line;
    }
    return out;
}
