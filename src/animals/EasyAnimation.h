#pragma once
#include <string>
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// Sets one of its triggers, picked at random, on an animator at random intervals.
class EasyAnimation : public Behaviour {
  BT_COMPONENT(EasyAnimation)
 public:
  Ref<Animator> animator;
  std::vector<std::string> randomAniName;
  Vec2 randomAniTurm{0, 0};  // shortest (x) and longest (y) interval, seconds
  float randomAniTimer = 0;
  float randomAniTime = 0;

  void Update() override;
};

}  // namespace bt
