/*
 * Finds a field or message by exact name in a linear scan, where the first match wins.
 */
#include "platform/engine/TypeInfo.h"

namespace bt {

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MessageInfo* TypeInfo::FindMessage(std::string_view n) const {
  for (auto& m : messages)
    if (m.name == n) return &m;
  return nullptr;
}

}  // namespace bt
