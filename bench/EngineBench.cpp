// Per-frame cost of the loop with many behaviours and frame tasks.
#include <benchmark/benchmark.h>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace bt {
namespace {

// Times whole engine steps over many objects, each with one Ticker that has an Update and two
// endless tasks. Blink mostly sleeps, while Wait starts a fresh nested task each time the last one
// ends.
class Ticker : public Behaviour {
 public:
  int n = 0;
  void Update() override { ++n; }
  FrameTask Blink() {
    for (;;) {
      co_await Seconds(0.25);
      ++n;
      co_await EndOfFrame();
    }
  }
  FrameTask Wait() {
    for (;;) co_await Nested();
  }
  FrameTask Nested() {
    co_await EndOfFrame();
    ++n;
  }
};

void StepFrames(benchmark::State& state) {
  Log::SetQuiet(true);
  EngineOptions o;
  o.prefsFile = "/tmp/bedtime-bench-prefs.txt";
  Engine engine(o);
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    auto* obj = engine.CreateObject("t" + std::to_string(i));
    auto* t = obj->AddComponent<Ticker>();
    t->StartTask("Blink", t->Blink());
    t->StartTask("Wait", t->Wait());
  }
  // These steps cover about 0.17 s, less than Blink's 0.25 s wait, so its first wake falls among
  // the measured frames.
  for (int i = 0; i < 10; ++i) engine.Step(1.0f / 60);
  for (auto _ : state) engine.Step(1.0f / 60);
  state.counters["behaviours"] = count;
  // Inverting the rate gives time per behaviour per frame: 50 µs for 1000 behaviours is 50 ns.
  state.counters["per_behaviour_ns"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(StepFrames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bt

BENCHMARK_MAIN();
