#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace bt {

// Deeper than any file we write; shallow enough that every recursive walk of the result (copy, merge, dump,
// our own loaders) stays far from the end of the stack.
inline constexpr int kMaxJsonDepth = 512;

// Reads a whole file; false with "<file>: cannot be read (<reason>)".
bool ReadTextFile(const std::filesystem::path& file, std::string& out, std::string* error);
// Parses JSON text; false with "<name>: <reason> at byte N" for bad syntax, a number beyond double range or
// nesting deeper than kMaxJsonDepth. The depth is checked while parsing, so nothing deeper is ever built.
bool ParseJson(const std::string& text, const std::string& name, nlohmann::json& out, std::string* error);
bool ReadJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string* error);

// A JSON number that fits a float and lies within [-limit, limit]; anything else (not a number, beyond
// float range, non-finite) is false.
bool JsonFloat(const nlohmann::json& j, float& out, double limit = 1e9);

}  // namespace bt
