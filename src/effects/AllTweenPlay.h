#pragma once
#include <vector>

#include "platform/anim/Tweener.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// A tween group: every tween under a set of roots (or under its own object), gathered once when the
// component is created, reset or played together.
class AllTweenPlay : public Behaviour {
  BT_COMPONENT(AllTweenPlay)
 public:
  std::vector<Ref<SceneObject>> list_findObjs;
  std::vector<Ref<Tweener>> tweens;

  void Awake() override;

  void ResetToBeginning();
  void PlayForward();
  void PlayReverse();
};

}  // namespace bt
