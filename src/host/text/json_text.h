// JSON text from a stranger's file made into a document: in time and memory
// linear in the text, never nested deeper than a limit, no key given twice.
// Hosted code.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

// Why a text was refused: `path` names the value ("calls[3].out", empty for
// the text as a whole), what() says what is wrong, in words.
class JsonTextError : public std::runtime_error {
public:
    JsonTextError(std::string where, const std::string& what)
        : std::runtime_error(what), path(std::move(where))
    {}
    std::string path;
};

// Parses `text` as one JSON value, its objects' keys in the order written.
// Throws JsonTextError for a syntax error, a number too large, nesting deeper
// than `depth_max` levels or a key given twice in one object.
nlohmann::ordered_json parse_json_text(const std::string& text, size_t depth_max);
