#pragma once
#include <string>

#include "platform/anim/Animator.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// The splash: waits 2 seconds, starts the splash animation, and 2 seconds later loads `sceneName`.
class IntroController : public Behaviour {
  BT_COMPONENT(IntroController)
 public:
  Ref<Animator> ani;
  Ref<SceneObject> copyright;
  Ref<SceneObject> aniObject;
  std::string sceneName;

  void Start() override;
  void Update() override;

  float Timer() const { return timer; }
  bool IsStart() const { return isStart; }

 private:
  float timer = 0;
  bool isStart = false;
};

}  // namespace bt
