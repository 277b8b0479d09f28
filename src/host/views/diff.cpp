// Compares the facts of two machines block by block and figure by figure.
// A document is read field by field into the structs below before anything
// is compared: a missing key, a wrong type or a value the report never
// writes is refused with the field's name.
#include "host/views/diff.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <queue>
#include <tuple>
#include <vector>

#include "host/text/safe_text.h"
#include "host/views/facts.h"

using json = nlohmann::ordered_json;

namespace {

// One map row, as far as the comparison reads it.
struct Block {
    uint16_t mcb = 0;   // the segment of its memory control block: its place
    std::string shown;  // the segment the report shows for it
    int64_t bytes = 0;
    std::string type;
    std::string owner_name;
    uint16_t owner = 0;
    bool upper = false;
};

// The figures compared, by their place in the facts (the largest free block
// is counted from the rows).
const struct Figure {
    const char* name;
    const char* text;
    const char* group;
    const char* field;
    int64_t least, most;  // the values the report can write
} figures[] = {
    {"free_conventional_bytes",
     "free conventional (bytes)",
     "conventional",
     "available_bytes",
     INT32_MIN - 16LL,
     INT32_MAX},
    {"largest_free_block_bytes", "largest free block (bytes)", nullptr, nullptr, 0, 0},
    {"umb_free_bytes", "UMB free (bytes)", "umb", "free_bytes", INT32_MIN, INT32_MAX},
    {"umb_largest_bytes", "largest UMB (bytes)", "umb", "largest_bytes", INT32_MIN, INT32_MAX},
    {"xms_free_kb", "XMS free (KB)", "xms", "free_kb", 0, UINT32_MAX},
};
constexpr size_t figure_count = sizeof figures / sizeof figures[0];

struct Side {
    std::string name;
    std::string description;
    std::vector<Block> rows;  // the reporter's own left out unless asked for
    std::optional<int64_t> figure[figure_count];
};

// The largest a block can be: FFFFh paragraphs.
constexpr int64_t block_bytes_max = 0xFFFF0;

// The message quotes the document's own text: escaped, on one line.
[[noreturn]] void refuse(const std::string& where, const std::string& why)
{
    throw DocumentError(0, escape_controls(where + ": " + why));
}

std::string below(const std::string& where, const char* key)
{
    return where.empty() ? key : where + "." + key;
}

const json& object_at(const json& j, const std::string& where)
{
    if (!j.is_object())
        refuse(where, std::string("expected an object, got ") + j.type_name());
    return j;
}

const json& field(const json& object, const char* key, const std::string& where)
{
    auto it = object.find(key);
    if (it == object.end())
        refuse(below(where, key), "missing");
    return *it;
}

std::string text_at(const json& object, const char* key, const std::string& where)
{
    const json& j = field(object, key, where);
    if (!j.is_string())
        refuse(below(where, key), std::string("expected a string, got ") + j.type_name());
    return j.get<std::string>();
}

// A whole number from `least` to `most`.
int64_t number_at(const json& object, const char* key, const std::string& where, int64_t least, int64_t most)
{
    const json& j = field(object, key, where);
    const std::string range = " (" + std::to_string(least) + " to " + std::to_string(most) + ")";
    if (!j.is_number_integer())
        refuse(below(where, key), std::string("expected a whole number") + range + ", got " + j.type_name());
    // The parser keeps whole numbers from 0 up as unsigned, up to 2^64 - 1.
    if (j.is_number_unsigned() ? j.get<uint64_t>() > static_cast<uint64_t>(most)
                               : j.get<int64_t>() < least || j.get<int64_t>() > most)
        refuse(below(where, key), j.dump() + " is out of range" + range);
    return j.get<int64_t>();
}

// A segment as the report writes it: one to four hex digits.
uint16_t segment_at(const json& object, const char* key, const std::string& where)
{
    const std::string s = text_at(object, key, where);
    unsigned value = 0;
    bool ok = !s.empty() && s.size() <= 4;
    for (char c : s) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        ok = ok && d >= 0;
        value = value * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
    }
    if (!ok)
        refuse(below(where, key), "\"" + s + "\" is not a segment (one to four hex digits)");
    return static_cast<uint16_t>(value);
}

Block block_of(const json& row, const std::string& where)
{
    object_at(row, where);
    Block b;
    b.mcb = segment_at(row, "segment", where);
    b.shown = hex4(segment_at(row, "shown_segment", where));
    b.bytes = number_at(row, "bytes", where, 0, block_bytes_max);
    b.type = text_at(row, "type", where);
    b.owner_name = text_at(row, "owner_name", where);
    b.owner = segment_at(row, "owner", where);
    const std::string area = text_at(row, "area", where);
    if (area != "conventional" && area != "upper")
        refuse(below(where, "area"), "\"" + area + "\" is neither \"conventional\" nor \"upper\"");
    b.upper = area == "upper";
    return b;
}

bool is_free(const Block& b)
{
    return b.owner == 0;
}

// The facts of one machine, every field the comparison reads checked.
Side side_of(const json& doc, const DiffOptions& options)
{
    object_at(doc, "the document");
    if (field(doc, "zeplod_report", "") != report_json_version)
        refuse("zeplod_report", "not version " + std::to_string(report_json_version));
    Side side;
    const json& image = object_at(field(doc, "image", ""), "image");
    side.name = text_at(image, "name", "image");
    side.description = text_at(image, "description", "image");
    const uint16_t own_psp = segment_at(doc, "own_psp", "");
    const json& rows = field(doc, "rows", "");
    if (!rows.is_array())
        refuse("rows", std::string("expected an array, got ") + rows.type_name());
    int64_t largest_free = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        Block b = block_of(rows[i], "rows[" + std::to_string(i) + "]");
        const bool reporter = own_psp != 0 && b.owner == own_psp;
        if (!b.upper && (is_free(b) || (reporter && !options.reporter_blocks)))
            largest_free = std::max(largest_free, b.bytes);
        if (!reporter || options.reporter_blocks)
            side.rows.push_back(std::move(b));
    }
    const json& summary = object_at(field(doc, "summary", ""), "summary");
    for (size_t f = 0; f < figure_count; ++f) {
        const Figure& fig = figures[f];
        if (!fig.group) {
            side.figure[f] = largest_free;
            continue;
        }
        const json& group = field(summary, fig.group, "summary");
        if (group.is_null())
            continue;
        object_at(group, below("summary", fig.group));
        side.figure[f] = number_at(group, fig.field, below("summary", fig.group), fig.least, fig.most);
    }
    return side;
}

bool same_kind(const Block& x, const Block& y)
{
    return x.owner_name == y.owner_name && x.type == y.type;
}

using Pairs = std::vector<std::pair<long, long>>;

// Pairs the rows `xs` of A with the rows `ys` of B, nearest segments first
// (ties: the earlier rows first), until one side has none left. The nearest
// pair left always stands side by side in the segment order of both lists
// together (anything between would be nearer to one of them), so a heap of
// neighbours does in n log n what comparing every pair does in n^2.
void pair_nearest(const std::vector<Block>& a,
                  const std::vector<Block>& b,
                  const std::vector<size_t>& xs,
                  const std::vector<size_t>& ys,
                  std::vector<bool>& used_a,
                  std::vector<bool>& used_b,
                  Pairs& pairs)
{
    if (xs.empty() || ys.empty())
        return;
    struct Point {
        uint16_t segment;
        size_t rank;  // among the points of its side at the same segment
        bool of_b;
        size_t row;
    };
    std::vector<Point> points;
    std::map<std::pair<bool, uint16_t>, size_t> seen;
    for (size_t i : xs)
        points.push_back({a[i].mcb, seen[{false, a[i].mcb}]++, false, i});
    for (size_t j : ys)
        points.push_back({b[j].mcb, seen[{true, b[j].mcb}]++, true, j});
    // Equal segments alternate A, B, A, B: a block compared with itself pairs with itself.
    std::sort(points.begin(), points.end(), [](const Point& p, const Point& q) {
        return std::tie(p.segment, p.rank, p.of_b, p.row) < std::tie(q.segment, q.rank, q.of_b, q.row);
    });
    const long n = static_cast<long>(points.size());
    std::vector<long> prev(n), next(n);
    std::vector<bool> alive(n, true);
    for (long k = 0; k < n; ++k) {
        prev[k] = k - 1;
        next[k] = k + 1 < n ? k + 1 : -1;
    }
    using Candidate =
        std::tuple<unsigned, size_t, size_t, long, long>;  // distance, A row, B row, left, right
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> heap;
    auto offer = [&](long l, long r) {
        if (l < 0 || r < 0 || points[l].of_b == points[r].of_b)
            return;
        const Point& pa = points[l].of_b ? points[r] : points[l];
        const Point& pb = points[l].of_b ? points[l] : points[r];
        heap.emplace(static_cast<unsigned>(points[r].segment - points[l].segment), pa.row, pb.row, l, r);
    };
    for (long k = 0; k + 1 < n; ++k)
        offer(k, k + 1);
    while (!heap.empty()) {
        auto [distance, i, j, l, r] = heap.top();
        heap.pop();
        if (!alive[l] || !alive[r] || next[l] != r)
            continue;
        alive[l] = alive[r] = false;
        used_a[i] = used_b[j] = true;
        pairs.push_back({static_cast<long>(i), static_cast<long>(j)});
        const long before = prev[l], after = next[r];
        if (before >= 0)
            next[before] = after;
        if (after >= 0)
            prev[after] = before;
        offer(before, after);
    }
}

// Pairs rows of A with rows of B: first those of the same kind (owner name
// and type), in the same area before across and nearest segments first (a
// program's block that went high is the same block moved; free blocks in
// conventional and in upper memory are different pieces of memory), then
// the rest that sit at the same segment. Unpaired rows come last, -1 for
// the side they are missing from.
Pairs match_rows(const std::vector<Block>& a, const std::vector<Block>& b)
{
    Pairs pairs;
    std::vector<bool> used_a(a.size()), used_b(b.size());
    using Kind = std::pair<std::string, std::string>;
    std::map<Kind, std::vector<size_t>> kinds_a[2], kinds_b[2];  // by area: conventional, upper
    for (size_t i = 0; i < a.size(); ++i)
        kinds_a[a[i].upper][{a[i].owner_name, a[i].type}].push_back(i);
    for (size_t j = 0; j < b.size(); ++j)
        kinds_b[b[j].upper][{b[j].owner_name, b[j].type}].push_back(j);
    for (int area = 0; area < 2; ++area)
        for (const auto& [kind, xs] : kinds_a[area]) {
            auto ys = kinds_b[area].find(kind);
            if (ys != kinds_b[area].end())
                pair_nearest(a, b, xs, ys->second, used_a, used_b, pairs);
        }
    auto unused =
        [](const std::vector<size_t>& rows, const std::vector<bool>& used, const std::vector<Block>* side) {
            std::vector<size_t> left;
            for (size_t k : rows)
                if (!used[k] && (!side || !is_free((*side)[k])))
                    left.push_back(k);
            return left;
        };
    for (int area = 0; area < 2; ++area)
        for (const auto& [kind, xs] : kinds_a[area]) {
            auto ys = kinds_b[1 - area].find(kind);
            if (ys != kinds_b[1 - area].end())
                pair_nearest(
                    a, b, unused(xs, used_a, &a), unused(ys->second, used_b, nullptr), used_a, used_b, pairs);
        }
    std::map<uint16_t, std::vector<size_t>> left_b;  // by segment, in the order of B
    for (size_t j = 0; j < b.size(); ++j)
        if (!used_b[j])
            left_b[b[j].mcb].push_back(j);
    std::map<uint16_t, size_t> taken;
    for (size_t i = 0; i < a.size(); ++i) {
        auto at = left_b.find(a[i].mcb);
        if (used_a[i] || at == left_b.end() || taken[a[i].mcb] == at->second.size())
            continue;
        size_t j = at->second[taken[a[i].mcb]++];
        used_a[i] = used_b[j] = true;
        pairs.push_back({static_cast<long>(i), static_cast<long>(j)});
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (!used_a[i])
            pairs.push_back({static_cast<long>(i), -1});
    for (size_t j = 0; j < b.size(); ++j)
        if (!used_b[j])
            pairs.push_back({-1, static_cast<long>(j)});
    return pairs;
}

// The row as the comparison shows it.
json block_json(const Block& b)
{
    return json{{"segment", b.shown},
                {"bytes", b.bytes},
                {"type", b.type},
                {"owner_name", b.owner_name},
                {"owner", hex4(b.owner)},
                {"area", b.upper ? "upper" : "conventional"}};
}

// Appends a formatted line without the blanks a name may end in.
void add_line(std::string& out, const char* text)
{
    std::string l = text;
    while (!l.empty() && (l.back() == ' ' || l.back() == '\n'))
        l.pop_back();
    out += l + "\n";
}

// A value of the comparison as the table shows it: text escaped for a terminal.
std::string cell(const json& value)
{
    return value.is_null()     ? "-"
           : value.is_string() ? escape_controls(value.get<std::string>())
                               : value.dump();
}

}  // namespace

json diff_facts(const json& doc_a, const json& doc_b, const DiffOptions& options)
{
    // A refusal names side A; one of B's is thrown again as B's.
    const Side a = side_of(doc_a, options);
    Side b;
    try {
        b = side_of(doc_b, options);
    } catch (const DocumentError& e) {
        throw DocumentError(1, e.what());
    }
    json d;
    d["zeplod_diff"] = diff_json_version;
    d["a"] = {{"name", a.name}, {"description", a.description}};
    d["b"] = {{"name", b.name}, {"description", b.description}};
    int unchanged = 0;
    std::vector<std::pair<uint16_t, json>> ordered;
    for (auto [i, j] : match_rows(a.rows, b.rows)) {
        std::string change;
        if (j < 0) {
            change = "vanished";
        } else if (i < 0) {
            change = "appeared";
        } else {
            const Block &x = a.rows[i], &y = b.rows[j];
            bool moved = x.mcb != y.mcb;
            bool resized = x.bytes != y.bytes;
            if (!same_kind(x, y))
                change = resized ? "replaced_resized" : "replaced";
            else if (moved && resized)
                change = "moved_resized";
            else if (moved)
                change = "moved";
            else if (resized)
                change = "resized";
        }
        if (change.empty()) {
            ++unchanged;
            continue;
        }
        json entry;
        entry["change"] = change;
        entry["a"] = i < 0 ? json(nullptr) : block_json(a.rows[i]);
        entry["b"] = j < 0 ? json(nullptr) : block_json(b.rows[j]);
        if (i >= 0 && j >= 0)
            entry["bytes_change"] = b.rows[j].bytes - a.rows[i].bytes;
        // In the order of the chain: where the block is in B, or was in A.
        ordered.push_back({j < 0 ? a.rows[i].mcb : b.rows[j].mcb, entry});
    }
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    json blocks = json::array();
    for (auto& o : ordered)
        blocks.push_back(std::move(o.second));
    d["blocks"] = blocks;
    d["unchanged_blocks"] = unchanged;
    json summary = json::array();
    for (size_t f = 0; f < figure_count; ++f) {
        const std::optional<int64_t>&x = a.figure[f], &y = b.figure[f];
        summary.push_back({{"figure", figures[f].name},
                           {"a", x ? json(*x) : json(nullptr)},
                           {"b", y ? json(*y) : json(nullptr)},
                           {"change", x && y ? json(*y - *x) : json(nullptr)}});
    }
    d["summary"] = summary;
    return d;
}

bool diff_differs(const json& d)
{
    if (!d.at("blocks").empty())
        return true;
    for (const json& f : d.at("summary"))
        if (f.at("a") != f.at("b"))
            return true;
    return false;
}

std::string diff_text(const json& d)
{
    std::string out;
    char line[256];
    out += "A: " + cell(d.at("a").at("name")) + "\nB: " + cell(d.at("b").at("name")) + "\n\n";
    if (d.at("blocks").empty()) {
        out += "Blocks: no change\n";
    } else {
        std::snprintf(line,
                      sizeof line,
                      "%-16s %6s %8s   %6s %8s %9s  %-11s  %s\n",
                      "Block",
                      "A at",
                      "bytes",
                      "B at",
                      "bytes",
                      "change",
                      "type",
                      "owner");
        add_line(out, line);
        for (const json& e : d.at("blocks")) {
            const json& x = e.at("a");
            const json& y = e.at("b");
            const json& any = y.is_null() ? x : y;
            std::string change = e.at("change");
            std::replace(change.begin(), change.end(), '_', ' ');
            std::string delta = e.contains("bytes_change") ? e["bytes_change"].dump()
                                : y.is_null()              ? "-" + x.at("bytes").dump()
                                                           : "+" + y.at("bytes").dump();
            if (delta[0] != '-' && delta[0] != '+' && delta != "0")
                delta = "+" + delta;
            std::string owner = cell(any.at("owner_name"));
            if (!x.is_null() && !y.is_null() && x.at("owner_name") != y.at("owner_name"))
                owner = cell(x.at("owner_name")) + " -> " + owner;
            std::string type = cell(any.at("type"));
            if (!x.is_null() && !y.is_null() && x.at("type") != y.at("type"))
                type = cell(x.at("type")) + " -> " + type;
            // Names of any length: the line is made as long as they are.
            std::string row(128 + type.size() + owner.size(), '\0');
            std::snprintf(&row[0],
                          row.size(),
                          "%-16s %6s %8s   %6s %8s %9s  %-11s  %s\n",
                          change.c_str(),
                          x.is_null() ? "-" : cell(x.at("segment")).c_str(),
                          x.is_null() ? "-" : cell(x.at("bytes")).c_str(),
                          y.is_null() ? "-" : cell(y.at("segment")).c_str(),
                          y.is_null() ? "-" : cell(y.at("bytes")).c_str(),
                          delta.c_str(),
                          type.c_str(),
                          owner.c_str());
            add_line(out, row.c_str());
        }
    }
    const int unchanged = d.at("unchanged_blocks").get<int>();
    std::snprintf(line, sizeof line, "%d block%s the same\n\n", unchanged, unchanged == 1 ? "" : "s");
    out += line;
    std::snprintf(line, sizeof line, "%-28s %10s %10s %10s\n", "Summary", "A", "B", "change");
    out += line;
    for (const json& f : d.at("summary")) {
        const char* text = "";
        for (const Figure& g : figures)
            if (f.at("figure") == g.name)
                text = g.text;
        std::string change = cell(f.at("change"));
        if (f.at("change").is_number() && f.at("change").get<int64_t>() > 0)
            change = "+" + change;
        std::snprintf(line,
                      sizeof line,
                      "%-28s %10s %10s %10s\n",
                      text,
                      cell(f.at("a")).c_str(),
                      cell(f.at("b")).c_str(),
                      change.c_str());
        out += line;
    }
    return out;
}
