#pragma once
#include <unordered_map>

#include "platform/engine/EngineObject.h"

namespace bt {

// Maps a live subtree to its copy while instantiating, so that references inside it follow the copy.
struct RemapTable {
  std::unordered_map<const EngineObject*, EngineObject*> map;
  template <class T>
  T* Find(T* p) const {
    auto it = map.find(p);
    return it == map.end() ? p : static_cast<T*>(it->second);
  }
};

}  // namespace bt
