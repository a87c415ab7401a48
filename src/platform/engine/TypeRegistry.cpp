/*
 * Owns one TypeInfo per type name, added by the component registrars and looked up by the loader.
 */
#include "platform/engine/TypeRegistry.h"

namespace bt {

// Built on first use, so registrars can run in any order during static initialisation.
TypeRegistry& TypeRegistry::Instance() {
  static TypeRegistry r;
  return r;
}

void TypeRegistry::Add(std::unique_ptr<TypeInfo> info) {
  std::string name = info->name;
  types_[name] = std::move(info);
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = types_.find(std::string(name));
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
  std::vector<const TypeInfo*> out;
  for (auto& [k, v] : types_) out.push_back(v.get());
  return out;
}

}  // namespace bt
