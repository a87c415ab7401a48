#pragma once
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"

namespace bt {

// Plays the particle system of its object once, far out of sight, when the scene starts, and then puts it
// back as it was, so that no effect is seen for the first time on its very first play.
class ParticleInit : public Behaviour {
  BT_COMPONENT(ParticleInit)
 public:
  void Start() override;

 private:
  FrameTask ParticleInitLoad();

  Vec3 originPos{};
};

}  // namespace bt
