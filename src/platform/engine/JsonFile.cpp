#include "platform/engine/JsonFile.h"

#include <fstream>
#include <sstream>

namespace bt {

bool ReadTextFile(const std::filesystem::path& file, std::string& out, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = file.string() + ": cannot be read";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

bool ParseJson(const std::string& text, const std::string& name, nlohmann::json& out, std::string* error) {
  try {
    out = nlohmann::json::parse(text);
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    if (error) *error = name + ": bad JSON at byte " + std::to_string(e.byte);
  }
  return false;
}

bool ReadJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string* error) {
  std::string text;
  return ReadTextFile(file, text, error) && ParseJson(text, file.string(), out, error);
}

}  // namespace bt
