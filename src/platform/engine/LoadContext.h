#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace bt {

class Component;
class SceneObject;

using Json = nlohmann::json;

// While a file is being loaded: resolves references by id once every object exists.
class LoadContext {
 public:
  std::string file;
  std::string objectName;
  std::string fieldName;
  // id -> object / component of the file being loaded
  std::unordered_map<std::string, SceneObject*> objects;
  std::unordered_map<std::string, Component*> components;
  std::vector<std::function<void()>> fixups;
  int errors = 0;

  void Error(const std::string& reason);
  SceneObject* ResolveObject(const std::string& id) const;
  Component* ResolveComponent(const std::string& id) const;
};

}  // namespace bt
