#pragma once
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// The shared wait in game time (frame time x GameEnvironment::timeScale), on the object "IENumeratorTimer" of
// the current scene. Callers await it from their own tasks: co_await IEnumeratorTimer::Instance()->Timer(2);
class IEnumeratorTimer : public Behaviour {
  BT_COMPONENT(IEnumeratorTimer)
 public:
  // Created on first use in each scene; goes with that scene.
  static IEnumeratorTimer* Instance();

  // Ends one step after _timer seconds of game time have accumulated; at once for 0 or less. The task runs as
  // part of the awaiting task, never on this component. `progress`, when given, receives the accumulated time.
  FrameTask Timer(float _timer, float* progress = nullptr);

 private:
  static Ref<IEnumeratorTimer> _instance;
};

}  // namespace bt
