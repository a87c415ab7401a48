/*
 * Update polls the pointer and works in one of two ways, chosen by action. CLICK moves the
 * particle system to each new press and restarts it; MOVE leaves it in place between drags and
 * controls the trail through the emission multiplier alone. Start has to run first, since it sets
 * the reference that SetEmission uses.
 */
#include "effects/ClickParticle.h"

#include "core/SoundController.h"
#include "platform/draw/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(ClickParticle);

void ClickParticle::Describe(Schema<ClickParticle>& s) {
  s.Field("ptc_click", &ClickParticle::ptc_click);
  s.Field("ptcEmission", &ClickParticle::ptcEmission);
  s.Field("action", &ClickParticle::action);
  s.Field("sfx_touch", &ClickParticle::sfx_touch);
}

std::optional<Vec3> ClickParticle::TouchPoint(Vec2 screen) {
  const Camera* camera = Camera::Main();
  if (!camera) return std::nullopt;
  Vec3 world = camera->ScreenToWorld(Vec3(screen.x, screen.y, 0));
  world.z = 0;
  return world;
}

void ClickParticle::SetEmission(float multiplier) {
  if (ParticleSystem* p = emission.Get()) p->emissionRateMultiplier = multiplier;
}

void ClickParticle::Start() {
  emission = ptc_click;
  // In CLICK mode nothing here raises the multiplier again.
  SetEmission(0);
  isStart = true;
}

void ClickParticle::Update() {
  if (!isStart) return;
  const Input& input = Engine::Get().GetInput();
  const Vec2 pointer = input.PointerPosition();
  const Vec3 screen(pointer.x, pointer.y, 0);

  if (action == MouseAction::CLICK) {
    if (!input.PointerDown()) return;
    ParticleSystem* ptc = ptc_click.Get();
    const auto point = TouchPoint(pointer);
    // Without a particle system or a main camera the touch is dropped, sound included.
    if (!ptc || !point) return;
    ptc->GameObject()->SetPosition(*point);
    // Play alone keeps a cycle that is still emitting, and its bursts have gone off already; a new touch
    // starts a new cycle, while the sparkles of the last one live out.
    ptc->Stop(true);
    ptc->Play(true);
    if (sfx_touch)
      if (SoundController* sound = SoundController::Instance()) sound->PlayOneShot(sfx_touch, true, 0, 0.02f);
    return;
  }

  if (input.PointerDown()) {
    // Starting from the press position keeps the jump from the previous touch from counting as a
    // drag.
    prevPos = screen;
    SetEmission(0);
  }
  if (input.PointerHeld()) {
    const Vec3 d = screen - prevPos;
    // Compares the squared distance, so the pointer must move at least 0.00001 units. Holding
    // still in mid-drag leaves the emission as it was.
    if (d.x * d.x + d.y * d.y + d.z * d.z >= 1e-10f) {
      const auto point = TouchPoint(pointer);
      if (ParticleSystem* ptc = ptc_click.Get(); ptc && point) {
        ptc->GameObject()->SetPosition(*point);
        SetEmission(static_cast<float>(ptcEmission));
      }
    }
    prevPos = screen;
  } else if (input.PointerUp()) {
    SetEmission(0);
  }
}

}  // namespace bt
