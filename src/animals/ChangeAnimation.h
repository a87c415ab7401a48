#pragma once
#include <memory>
#include <vector>

#include "platform/anim/AnimationClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Schema.h"

namespace bt {

// On its first frame gives a set of clips the configured legacy flag and wrap mode. Clips are shared, so
// every character playing them follows.
class ChangeAnimation : public Behaviour {
  BT_COMPONENT(ChangeAnimation)
 public:
  bool isLegacy = true;
  WrapMode mode = WrapMode::Loop;

  void Start() override;

 private:
  std::vector<std::shared_ptr<AnimationClip>> clip;
};

}  // namespace bt
