#pragma once
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/anim/RestPose.h"
#include "platform/draw/Graphic.h"
#include "platform/engine/Ref.h"

namespace bt {

class SceneObject;

// One clip's curves tied to the objects of one animated hierarchy. Paths are resolved once, at Bind; a target
// that is missing or later destroyed is skipped without a word (one rig may lack a part that another has).
class ClipBinding {
 public:
  // `rest` supplies the rest pose of relative curves; it belongs to the animating component.
  void Bind(const AnimationClip& clip, SceneObject* root, RestPose& rest);
  void Clear() {
    targets_.clear();
    bound_ = false;
  }
  bool Bound() const { return bound_; }
  // Applies every curve of `clip` (the one it was bound with) at `time` seconds.
  void Sample(const AnimationClip& clip, float time) const;

 private:
  struct Target {
    Ref<SceneObject> object;
    Ref<Graphic> graphic;
    Vec3 rest{};  // relative curves: the rest value of the animated property
    bool relative = false;
  };
  std::vector<Target> targets_;
  bool bound_ = false;
};

}  // namespace bt
