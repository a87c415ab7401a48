/*
 * Counts frame time up to the current interval, then restarts the timer, draws the next interval
 * and sets a trigger. With timer and interval both at 0, the first trigger comes on the second
 * frame, once some time has accumulated.
 */
#include "animals/EasyAnimation.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(EasyAnimation);

void EasyAnimation::Describe(Schema<EasyAnimation>& s) {
  s.Field("animator", &EasyAnimation::animator);
  s.Field("randomAniName", &EasyAnimation::randomAniName);
  s.Field("randomAniTurm", &EasyAnimation::randomAniTurm);
  s.Field("randomAniTimer", &EasyAnimation::randomAniTimer);
  s.Field("randomAniTime", &EasyAnimation::randomAniTime);
}

void EasyAnimation::Update() {
  Engine& engine = Engine::Get();
  if (randomAniTimer > randomAniTime) {
    randomAniTimer = 0;
    randomAniTime = engine.Rng().Range(randomAniTurm.x, randomAniTurm.y);
    const int r = engine.Rng().Range(0, 9999);
    // The roll is folded into the list: 7 with three names picks index 1.
    if (!randomAniName.empty() && animator)
      animator->SetTrigger(randomAniName[static_cast<size_t>(r) % randomAniName.size()]);
  }
  randomAniTimer += engine.DeltaTime();
}

}  // namespace bt
