#include "core/IEnumeratorTimer.h"

#include "core/GameEnvironment.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(IEnumeratorTimer);

Ref<IEnumeratorTimer> IEnumeratorTimer::_instance;

void IEnumeratorTimer::Describe(Schema<IEnumeratorTimer>&) {}

IEnumeratorTimer* IEnumeratorTimer::Instance() {
  if (_instance) return _instance.Get();
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  _instance = engine->CreateObject("IENumeratorTimer")->AddComponent<IEnumeratorTimer>();
  return _instance.Get();
}

FrameTask IEnumeratorTimer::Timer(float _timer, float* progress) {
  // Touches nothing of this component: the shared object may go with its scene while a caller still waits.
  float t = 0;
  if (progress) *progress = t;
  while (t < _timer) {
    t += GameEnvironment::Instance().GetDeltaTime();
    if (t >= _timer) t = _timer;
    if (progress) *progress = t;
    co_await EndOfFrame();
  }
}

}  // namespace bt
