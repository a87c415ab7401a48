#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace bt {

// A parsed scene or template file. Scenes list their roots under "objects"; templates have one "root".
struct Template {
  std::string path;  // resource path or file name, for messages
  nlohmann::json doc;
  static std::shared_ptr<Template> FromFile(const std::string& file, std::string* error);
  static std::shared_ptr<Template> FromText(const std::string& text, const std::string& name, std::string* error);
};

}  // namespace bt
