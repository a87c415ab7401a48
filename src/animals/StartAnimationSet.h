#pragma once
#include "animals/AnimationController.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// Puts a character into a configured state on its first frame; it runs on by itself from there.
class StartAnimationSet : public Behaviour {
  BT_COMPONENT(StartAnimationSet)
 public:
  Ref<AnimationController> aniCtr;
  AnimationController::State state = AnimationController::State::IDLE;

  void Start() override;
};

}  // namespace bt
