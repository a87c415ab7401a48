#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"
#include "platform/fx/ParticleSystem.h"

namespace bt {

// Leaves a particle effect where the player touches: a burst with a soft click on each new touch (CLICK),
// or a trail that follows a dragging finger (MOVE).
class ClickParticle : public Behaviour {
  BT_COMPONENT(ClickParticle)
 public:
  enum class MouseAction : int32_t { CLICK = 0, MOVE = 1 };

  Ref<ParticleSystem> ptc_click;
  int32_t ptcEmission = 20;
  MouseAction action = MouseAction::CLICK;
  std::shared_ptr<const AudioClip> sfx_touch;

  void Start() override;
  void Update() override;

  // The pointer's screen position on the z = 0 plane of the main camera's world; none without a camera.
  static std::optional<Vec3> TouchPoint(Vec2 screen);

 private:
  void SetEmission(float multiplier);

  Ref<ParticleSystem> emission;  // the system whose emission rate multiplier switches the trail
  bool isStart = false;
  Vec3 prevPos{};
};

}  // namespace bt
