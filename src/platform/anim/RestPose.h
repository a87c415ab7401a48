#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace bt {

class SceneObject;

// The pose a character's parts had before its clips first moved them, by child path. Relative curves add to
// it (positions, angles) or scale it, so one set of clips can drive rigs whose parts sit in different places.
// Kept by path, so that a copy of a character that is mid-animation keeps the original rest pose.
class RestPose {
 public:
  struct Entry {
    std::string path;
    Vec3 position, euler, scale;
  };
  // The entry for `path`, taken from `object` the first time the path is asked for.
  const Entry& Get(std::string_view path, const SceneObject& object);
  void Clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace bt
