#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/LoadContext.h"
#include "platform/engine/RemapTable.h"

namespace bt {

// A registered component type: how to make and copy one, its fields as data files name them and the
// messages it answers.
struct FieldInfo {
  std::string name;
  std::function<bool(Component&, const Json&, LoadContext&, std::string&)> read;
  std::function<void(Component&, const RemapTable&)> remap;  // null when the field holds no references
};

struct MessageInfo {
  std::string name;
  std::function<void(Component&, const MessageArg&)> call;
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> create;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  std::vector<FieldInfo> fields;
  std::vector<MessageInfo> messages;
  const FieldInfo* FindField(std::string_view n) const;
  const MessageInfo* FindMessage(std::string_view n) const;
};

}  // namespace bt
