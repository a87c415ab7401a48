#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace bt {

// Deeper than any file we write; shallow enough that every recursive walk of the result (copy, merge, dump,
// our own loaders) stays far from the end of the stack.
inline constexpr int kMaxJsonDepth = 512;

// Our largest text file (a scene) is under 100 kB. Both limits are far beyond that and far within what a
// 32-bit process can hold: the text, and what its parsed tree takes in memory (counted while parsing).
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxJsonTreeBytes = std::size_t{64} << 20;

// Reads a whole file of at most `limit` bytes; false with "<file>: cannot be read (<reason>)" or
// "<file>: too large (...)". A read that fails part way is an error, never a shorter text.
bool ReadTextFile(const std::filesystem::path& file, std::string& out, std::string* error,
                  std::size_t limit = kMaxTextFileBytes);
// Parses JSON text; false with "<name>: <reason> at byte N" for bad syntax, a number beyond double range or
// nesting deeper than kMaxJsonDepth, or a tree larger than kMaxJsonTreeBytes. Both are checked while
// parsing, so nothing deeper or larger is ever built.
bool ParseJson(const std::string& text, const std::string& name, nlohmann::json& out, std::string* error);
bool ReadJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string* error);

// A JSON number that fits a float and lies within [-limit, limit]; anything else (not a number, beyond
// float range, non-finite) is false.
bool JsonFloat(const nlohmann::json& j, float& out, double limit = 1e9);

}  // namespace bt
