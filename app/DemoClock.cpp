// A tiny behaviour for the demo scene: proves the loop, frame tasks, messages and the log end to end.
#include "platform/engine/Log.h"
#include "platform/engine/TypeRegistry.h"

namespace bt {

class DemoClock : public Behaviour {
  BT_COMPONENT(DemoClock)
 public:
  float interval = 1;
  int ticks = 3;
  Ref<SceneObject> bell;

  void Start() override { StartTask("Tick", Tick()); }
  void Ring() { Log::Write("demo: ring"); }

 private:
  FrameTask Tick() {
    for (int i = 1; i <= ticks; ++i) {
      co_await Seconds(interval);
      Log::Write("demo: tick " + std::to_string(i));
    }
    if (bell) Engine::Get().SendMessage(bell.Get(), "Ring");
  }
};

BT_REGISTER_COMPONENT(DemoClock);

void DemoClock::Describe(Schema<DemoClock>& s) {
  s.Field("interval", &DemoClock::interval, 0.01, 60);
  s.Field("ticks", &DemoClock::ticks, 0, 1000);
  s.Field("bell", &DemoClock::bell);
  s.Message("Ring", &DemoClock::Ring);
}

}  // namespace bt
