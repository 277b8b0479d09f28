// Two machines side by side: the blocks that appeared, vanished, moved or
// changed size between two sets of report facts, and the change in the
// summary's figures. Hosted code.
#pragma once
#include <string>
#include <nlohmann/json.hpp>

// The "zeplod_diff" field of the comparison.
constexpr int diff_json_version = 1;

// Compares the facts of machine A with those of machine B (documents of
// collect_facts). Blocks are matched by owner name and type first (in the
// same area before across, several of a kind by the nearest segment; a free
// block never across), then what is left by place (the same segment).
nlohmann::ordered_json diff_facts(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

// The comparison as a short text table, lines ended by \n.
std::string diff_text(const nlohmann::ordered_json& diff);

// True when the comparison found any difference.
bool diff_differs(const nlohmann::ordered_json& diff);
