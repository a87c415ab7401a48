/*
 * Drives the splash from one accumulated timer polled in Update, with isStart dividing it into a
 * waiting and a playing stage.
 */
#include "scenes/IntroController.h"

#include "core/GameEnvironment.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(IntroController);

void IntroController::Describe(Schema<IntroController>& s) {
  s.Field("ani", &IntroController::ani);
  s.Field("copyright", &IntroController::copyright);
  s.Field("aniObject", &IntroController::aniObject);
  s.Field("sceneName", &IntroController::sceneName);
}

void IntroController::Start() {
  // Reading the screen class also brings up the game environment and the sound controller.
  if (GameEnvironment::Instance().IsTallScreen())
    if (copyright) copyright->SetLocalScale(Vec3(0.8f));
}

void IntroController::Update() {
  Engine& engine = Engine::Get();
  engine.SetTargetFrameRate(60);
  timer += engine.DeltaTime();
  // isStart lets this branch run once. The branches exclude each other, so even a single frame
  // longer than 4 seconds starts the animation first and leaves the load to a later Update.
  if (timer > 2.0f && !isStart) {
    isStart = true;
    if (ani) ani->SetEnabled(true);
    if (aniObject) aniObject->SetActive(true);
  } else if (timer > 4.0f && isStart) {
    engine.LoadScene(sceneName);
  }
}

}  // namespace bt
