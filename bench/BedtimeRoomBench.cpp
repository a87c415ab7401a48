// The engine's update per frame in the real bedtime room, headless as the browser's test mode runs it (the
// offline ads in the frame, no drawing), for the comparison with the WebAssembly build's figure.
#include <benchmark/benchmark.h>

#include "platform/ads/AdOverlay.h"
#include "platform/ads/OfflineAdSdk.h"
#include "platform/engine/Config.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/UiInput.h"

namespace bt {
namespace {

void BM_BedtimeRoomUpdate(benchmark::State& state) {
  Log::SetQuiet(true);
  EngineOptions o;
  o.prefsFile = "/tmp/bedtime-bench-room-prefs.txt";
  o.resourceRoot = BEDTIME_BINARY_DIR "/res";
  Engine engine(o);
  UiInput::Install(engine);
  Config::Instance().LoadFile(engine.GetResources().Root() / "config" / "game.json");
  auto ads = OfflineAdSdk::OptionsFromConfig(true);
  ads.ownThread = state.range(0) == 0;
  AdSdk::SetInstance(std::make_shared<OfflineAdSdk>(ads));
  AdOverlay::Install(engine);
  if (!engine.LoadSceneNow("Play")) {
    state.SkipWithError("the bedtime room does not load (build the content first)");
    return;
  }
  // Past the opening, into the counting (the browser's figure is taken 40 s in).
  for (int i = 0; i < state.range(1); ++i) engine.Step(1.0f / 60);
  for (auto _ : state) engine.Step(1.0f / 60);
  AdSdk::Shutdown();
}
// 0: the ad SDK on its own thread (the desktop), 1: inside the frame (the browser); then the frames run first.
BENCHMARK(BM_BedtimeRoomUpdate)
    ->Args({0, 600})
    ->Args({1, 600})
    ->Args({1, 2400})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bt

BENCHMARK_MAIN();
