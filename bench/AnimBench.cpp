// Tick cost of the tweens and the clip animation, measured through whole engine frames.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/anim/AlphaTween.h"
#include "platform/anim/ClipAnimation.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

// The replaced operators pair malloc with free; GCC cannot see that through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Counts heap allocations, so that the steady-state frames can show they make none.
static std::atomic<long> gAllocations{0};
void* operator new(std::size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace bt {
namespace {

// Runs the measured frames and reports the allocations they made per frame.
void RunFrames(benchmark::State& state, Engine& engine) {
  const long before = gAllocations.load();
  for (auto _ : state) engine.Step(1.0f / 60);
  state.counters["allocs/frame"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
}

class BenchGraphic : public Graphic {
 public:
  void CollectDraw(DrawList&) override {}
};

EngineOptions Options() {
  EngineOptions o;
  o.prefsFile = "/tmp/bedtime-animbench-prefs.txt";
  o.resourceRoot = "/tmp";
  return o;
}

// Twinkling stars: each a graphic with a ping-pong alpha tween of its own length.
void BM_AlphaTweens(benchmark::State& state) {
  Log::SetQuiet(true);
  Engine engine(Options());
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    SceneObject* star = engine.CreateObject("star");
    star->AddComponent<BenchGraphic>();
    auto* t = star->AddComponent<AlphaTween>();
    t->SetRange(0.2f, 1);
    t->style = TweenStyle::PingPong;
    t->duration = 0.5f + 0.01f * static_cast<float>(i % 50);
    t->curve = AnimationCurve::EaseInOut();
  }
  for (int i = 0; i < 10; ++i) engine.Step(1.0f / 60);
  RunFrames(state, engine);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AlphaTweens)->Arg(40)->Arg(400);

// A character of 12 parts whose looping clip moves, turns and scales every part (36 curves, 3 to 5 keys).
std::shared_ptr<AnimationClip> IdleClip() {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "idle";
  clip->length = 2;
  clip->wrapMode = WrapMode::Loop;
  for (int p = 0; p < 12; ++p) {
    const std::string path = p < 6 ? "body/part" + std::to_string(p) : "body/head/part" + std::to_string(p);
    const float a = 0.01f * static_cast<float>(p + 1);
    clip->curves.push_back(
        {path, ClipProperty::PositionY, AnimationCurve({{0, 0}, {1, a}, {2, 0}}, AnimationCurve::Mode::Smooth), {}});
    clip->curves.push_back(
        {path,
         ClipProperty::EulerZ,
         AnimationCurve({{0, 0}, {0.5f, 5}, {1, 0}, {1.5f, -5}, {2, 0}}, AnimationCurve::Mode::Linear),
         {}});
    clip->curves.push_back(
        {path, ClipProperty::ScaleY, AnimationCurve({{0, 1}, {1, 1 + a}, {2, 1}}, AnimationCurve::Mode::Linear), {}});
  }
  return clip;
}

void BM_Characters(benchmark::State& state) {
  Log::SetQuiet(true);
  Engine engine(Options());
  auto clip = IdleClip();
  const int n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    SceneObject* animal = engine.CreateObject("animal");
    SceneObject* body = engine.CreateObject("body", animal);
    SceneObject* head = engine.CreateObject("head", body);
    for (int p = 0; p < 12; ++p)
      engine.CreateObject("part" + std::to_string(p), p < 6 ? body : head)->AddComponent<BenchGraphic>();
    auto* ani = animal->AddComponent<ClipAnimation>();
    ani->AddClip(clip);
    ani->Play("idle");
    ani->GetState("idle")->speed = 0.5f + 0.05f * static_cast<float>(i % 10);
  }
  for (int i = 0; i < 10; ++i) engine.Step(1.0f / 60);
  RunFrames(state, engine);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Characters)->Arg(1)->Arg(20);

// An engine frame with nothing in it, to subtract.
void BM_EmptyFrame(benchmark::State& state) {
  Log::SetQuiet(true);
  Engine engine(Options());
  RunFrames(state, engine);
}
BENCHMARK(BM_EmptyFrame);

}  // namespace
}  // namespace bt

BENCHMARK_MAIN();
