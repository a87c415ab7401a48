/*
 * Start saves the local position and launches a task that moves the object away, plays its
 * particles at a raised rate until the second end of frame, and then restores position, rate and
 * stopped state.
 */
#include "effects/ParticleInit.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"
#include "platform/fx/ParticleSystem.h"

namespace bt {

BT_REGISTER_COMPONENT(ParticleInit);

void ParticleInit::Describe(Schema<ParticleInit>&) {}

void ParticleInit::Start() {
  originPos = GameObject()->LocalPosition();
  StartTask("ParticleInitLoad", ParticleInitLoad());
}

FrameTask ParticleInit::ParticleInitLoad() {
  Ref<ParticleSystem> ptc = GameObject()->GetComponent<ParticleSystem>();
  if (!ptc) co_return;
  GameObject()->SetPosition(Vec3(999999, 999999, 999999));
  const float rate = ptc->emissionRateMultiplier;
  const bool wasPlaying = ptc->IsPlaying();
  ptc->emissionRateMultiplier = 100;
  ptc->Play(true);
  co_await EndOfFrame();
  co_await EndOfFrame();
  // The system may have been destroyed during the two waits, so the reference is tested again
  // before use.
  if (!ptc) co_return;
  ptc->emissionRateMultiplier = rate;
  GameObject()->SetLocalPosition(originPos);
  if (!wasPlaying) {
    ptc->Stop(true);
    // Particles that follow their emitter back home would otherwise show the warm-up.
    ptc->Clear(true);
  }
}

}  // namespace bt
