/*
 * Parses JSON into a Template; FromFile reads the text and leaves the rest to FromText.
 */
#include "platform/engine/Template.h"

#include "platform/engine/JsonFile.h"

namespace bt {

std::shared_ptr<Template> Template::FromText(const std::string& text, const std::string& name, std::string* error) {
  auto t = std::make_shared<Template>();
  t->path = name;
  if (!ParseJson(text, name, t->doc, error)) return nullptr;
  // Valid JSON such as [1, 2] is refused, because SceneLoader looks up keys in the document.
  if (!t->doc.is_object()) {
    if (error) *error = name + ": expected a JSON object at the top";
    return nullptr;
  }
  return t;
}

std::shared_ptr<Template> Template::FromFile(const std::string& file, std::string* error) {
  std::string text;
  if (!ReadTextFile(file, text, error)) return nullptr;
  return FromText(text, file, error);
}

}  // namespace bt
