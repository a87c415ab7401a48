#pragma once
#include <vector>

#include "platform/anim/AlphaTween.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"

namespace bt {

// Twinkles the stars of a night sky one at a time and sends shooting stars across it now and then.
class StarLight : public Behaviour {
  BT_COMPONENT(StarLight)
 public:
  std::vector<Ref<AlphaTween>> stars;
  Vec2 turm{0.05f, 0.6f};
  std::vector<Ref<Animator>> shootingstars;
  Vec2 shootingstar_turm{1.0f, 10.0f};

  void Start() override;

 private:
  FrameTask StarLightAni();
  FrameTask ShootingStarAni();
};

}  // namespace bt
