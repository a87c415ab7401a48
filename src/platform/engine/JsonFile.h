#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace bt {

// Reads a whole file; false with "<file>: cannot be read".
bool ReadTextFile(const std::filesystem::path& file, std::string& out, std::string* error);
// Parses JSON text; false with "<name>: bad JSON at byte N".
bool ParseJson(const std::string& text, const std::string& name, nlohmann::json& out, std::string* error);
bool ReadJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string* error);

}  // namespace bt
