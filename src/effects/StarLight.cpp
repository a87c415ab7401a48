/*
 * Start launches up to two endless tasks that run independently, each picking a random entry,
 * triggering it and waiting a random time.
 */
#include "effects/StarLight.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(StarLight);

void StarLight::Describe(Schema<StarLight>& s) {
  s.Field("stars", &StarLight::stars);
  s.Field("turm", &StarLight::turm);
  s.Field("shootingstars", &StarLight::shootingstars);
  s.Field("shootingstar_turm", &StarLight::shootingstar_turm);
}

void StarLight::Start() {
  // An empty list must not start its task, because the pick takes a modulo by the list's size.
  if (!stars.empty()) StartTask("StarLightAni", StarLightAni());
  if (!shootingstars.empty()) StartTask("ShootingStarAni", ShootingStarAni());
}

FrameTask StarLight::StarLightAni() {
  bool started = false;
  for (;;) {
    const int pick = Engine::Get().Rng().Range(0, 9999) % static_cast<int>(stars.size());
    // A tween that has played through switches itself off, so an enabled one is still twinkling.
    if (AlphaTween* star = stars[static_cast<size_t>(pick)].Get(); star && !star->Enabled()) {
      star->ResetToBeginning();
      star->PlayForward();
      started = true;
    }
    // Waiting a frame on every pass keeps the loop from spinning when the pick is missing or still
    // twinkling; it then tries again next frame without the longer pause.
    co_await EndOfFrame();
    if (started) {
      co_await Seconds(Engine::Get().Rng().Range(turm.x, turm.y));
      started = false;
    }
  }
}

FrameTask StarLight::ShootingStarAni() {
  for (;;) {
    const int pick = Engine::Get().Rng().Range(0, 9999) % static_cast<int>(shootingstars.size());
    if (Animator* star = shootingstars[static_cast<size_t>(pick)].Get()) star->SetTrigger("IsStart");
    // This pause follows even when the picked entry is gone.
    co_await Seconds(Engine::Get().Rng().Range(shootingstar_turm.x, shootingstar_turm.y));
  }
}

}  // namespace bt
