/*
 * Records a part's local pose on the first request for its path and returns that entry from then
 * on.
 */
#include "platform/anim/RestPose.h"

#include "platform/engine/SceneObject.h"

namespace bt {

const RestPose::Entry& RestPose::Get(std::string_view path, const SceneObject& object) {
  for (auto& e : entries_)
    if (e.path == path) return e;
  // Growing the list can move its entries, so a returned reference holds only until another path
  // is added.
  entries_.push_back({std::string(path), object.LocalPosition(), object.LocalEulerAngles(), object.LocalScale()});
  return entries_.back();
}

}  // namespace bt
