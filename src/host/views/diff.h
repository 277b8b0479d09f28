// Two machines side by side: the blocks that appeared, vanished, moved or
// changed size between two sets of report facts, and the change in the
// summary's figures. The facts may come from a stranger's file: every field
// read is checked first. Hosted code.
#pragma once
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

// The "zeplod_diff" field of the comparison.
constexpr int diff_json_version = 1;

// A document that is not a report document of this version, or holds a
// value the report never writes: what() says which field and why, on one
// line, the document's text in it escaped.
class DocumentError : public std::runtime_error {
public:
    DocumentError(int of_side, const std::string& what) : std::runtime_error(what), side(of_side) {}
    int side;  // 0 the document of A, 1 of B
};

struct DiffOptions {
    // The blocks of the program that made the report (its own block and its
    // environment) compared as blocks. Without it they are left out: they are
    // the reporter's, not the machine's, and the next program gets their
    // memory, so "largest free block" counts them as free.
    bool reporter_blocks = false;
};

// Compares the facts of machine A with those of machine B (documents of
// collect_facts). Blocks are matched by owner name and type first (in the
// same area before across, several of a kind by the nearest segment; a free
// block never across), then what is left by place (the same segment).
// Blocks are named by the segment the report shows for them. Throws
// DocumentError; time and memory grow as n log n in the rows.
nlohmann::ordered_json
diff_facts(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b, const DiffOptions& options = {});

// The comparison as a short text table, lines ended by \n; every text that
// came from a document or a file name is shown with its control codes escaped.
std::string diff_text(const nlohmann::ordered_json& diff);

// True when the comparison found any difference.
bool diff_differs(const nlohmann::ordered_json& diff);
