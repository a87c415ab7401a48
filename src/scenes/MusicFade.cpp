/*
 * Ramps the music volume linearly over 1/speed seconds; the clamp makes the last step land exactly
 * on 0 or 1.
 */
#include "scenes/MusicFade.h"

#include <algorithm>

#include "core/SoundController.h"
#include "platform/engine/Engine.h"

namespace bt {

FrameTask FadeMusic(bool fadeIn, float speed) {
  float t = 0;
  do {
    t = std::min(t + speed * Engine::Get().DeltaTime(), 1.0f);
    if (SoundController* sc = SoundController::Instance()) sc->SetBGMVolum(fadeIn ? t : 1.0f - t);
    co_await EndOfFrame();
  } while (t < 1.0f);
}

}  // namespace bt
