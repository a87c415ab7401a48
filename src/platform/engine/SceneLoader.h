#pragma once
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace bt {

class SceneObject;

// A parsed scene or template file. Scenes list their roots under "objects"; templates have one "root".
struct Template {
  std::string path;   // resource path or file name, for messages
  nlohmann::json doc;
  static std::shared_ptr<Template> FromFile(const std::string& file, std::string* error);
  static std::shared_ptr<Template> FromText(const std::string& text, const std::string& name, std::string* error);
};

// Builds objects from data files. Problems are logged, one line each, naming the file, the object and the
// field; whatever else the file holds still loads.
class SceneLoader {
 public:
  static constexpr int kMaxDepth = 64;
  static void BuildScene(const Template& file);
  static SceneObject* BuildTemplate(const Template& file, SceneObject* parent);
  static SceneObject* Copy(const SceneObject& original, SceneObject* parent);
};

}  // namespace bt
