// Report comparison for tests: first differing line, made readable.
#include "report_compare.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// Turns report bytes into readable text and finds where two reports part, and reads the files that
// tests compare against. same_report() locates the first differing byte, widens it to its line
// with line_at() and prints both sides through visible_bytes(). committed_captures() gets its list
// through read_test_file(), so a missing list throws.
std::string visible_bytes(const std::string& bytes)
{
    std::string out;
    // Unsigned, so that a high byte such as E9h compares as above 7Fh and prints as <E9>.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\r': out += "<CR>"; break;
        case '\n': out += "<LF>"; break;
        case '\f': out += "<FF>"; break;
        case '\a': out += "<BEL>"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "<%02X>", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

namespace {

// The line that starts at `start`, its LF included.
std::string line_at(const std::string& text, size_t start)
{
    size_t end = text.find('\n', start);
    // A last line without LF runs to the end of the text.
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

}  // namespace

::testing::AssertionResult same_report(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    // When one report is a prefix of the other, `at` stops at the shorter length.
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
    line_start = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
    if (at > 0 && expected[at - 1] == '\n')
        line_start = at;
    size_t line = 1;
    for (size_t i = 0; i < line_start; ++i)
        line += expected[i] == '\n';
    // One line_start serves both texts, as they are equal up to `at`. A text may end right there,
    // and then has no such line to show.
    auto side = [&](const std::string& text) {
        return line_start >= text.size() ? std::string("(the report ends before this line)")
                                         : "\"" + visible_bytes(line_at(text, line_start)) + "\"";
    };
    return ::testing::AssertionFailure()
           << "reports differ at line " << line << ", column " << (at - line_start + 1) << "\n  expected: "
           << side(expected) << "\n  actual:   " << side(actual) << "\n  (expected " << expected.size()
           << " bytes, actual " << actual.size() << ")";
}

std::string read_test_file(const std::string& relative_path)
{
    std::string path = std::string(ZEPLOD_TEST_DATA) + "/" + relative_path;
    // Binary mode keeps CR LF pairs as they are for the byte comparison.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> committed_captures()
{
    std::istringstream list(read_test_file("captures/captures.list"));
    std::vector<std::string> names;
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string name;
        // Extraction skips leading blanks and fails on a blank line, so name[0] exists here and an
        // indented '#' still marks a comment.
        if (words >> name && name[0] != '#')
            names.push_back(name);
    }
    return names;
}
