#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/TypeInfo.h"

namespace bt {

// The one registry of component types; loading, messages and copies all go through it.
class TypeRegistry {
 public:
  static TypeRegistry& Instance();
  void Add(std::unique_ptr<TypeInfo> info);
  const TypeInfo* Find(std::string_view name) const;
  std::vector<const TypeInfo*> All() const;

 private:
  std::unordered_map<std::string, std::unique_ptr<TypeInfo>> types_;
};

}  // namespace bt
