/*
 * Turns ids of the file being loaded into pointers and logs each reported error with its place. An
 * unknown id gives null, which by itself is neither logged nor counted.
 */
#include "platform/engine/LoadContext.h"

#include "platform/engine/Log.h"

namespace bt {

void LoadContext::Error(const std::string& reason) {
  ++errors;
  Log::Write(file + ": object " + Log::Quote(objectName) + " field " + Log::Quote(fieldName) + ": " + reason);
}

SceneObject* LoadContext::ResolveObject(const std::string& id) const {
  auto it = objects.find(id);
  return it == objects.end() ? nullptr : it->second;
}

Component* LoadContext::ResolveComponent(const std::string& id) const {
  auto it = components.find(id);
  return it == components.end() ? nullptr : it->second;
}

}  // namespace bt
