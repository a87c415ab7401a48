// One particle system at a steady count: the per-frame simulation and the draw submission of its quads.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "platform/draw/DrawList.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/fx/ParticleSystem.h"

namespace {

using namespace bt;

// Times one particle system held at its particle limit, first the simulation alone and then with
// its quads collected into a draw list. Rig does the setup and warm-up outside the timed loops,
// which then call Tick and CollectDraw directly instead of stepping the engine.
struct Rig {
  explicit Rig(int count) {
    dir = std::filesystem::temp_directory_path() / ("bedtime-particlebench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    EngineOptions o;
    o.prefsFile = dir / "prefs.txt";
    o.resourceRoot = dir;
    engine = std::make_unique<Engine>(o);
    engine->NewScene("bench");
    SceneObject* obj = engine->CreateObject("ptc");
    // Kept inactive until the fields are set, so activation meets the finished settings.
    obj->SetActive(false);
    ps = obj->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->maxParticles = count;
    ps->startLifetime = ParticleRange(0.9f, 1.1f);
    // For 1200 particles this emits 1440 a second; with lifetimes around one second that is more
    // than the limit holds.
    ps->rateOverTime = static_cast<float>(count) * 1.2f;  // keeps the pool full
    ps->startSpeed = ParticleRange(1, 3);
    ps->gravity = 2;
    ps->shape = ParticleShape::Circle;
    ps->simulationSpace = ParticleSpace::World;
    ps->alphaOverLifetime = Curve({{0, 0}, {0.2f, 1}, {1, 0}});
    ps->sizeOverLifetime = Curve({{0, 0.5f}, {1, 1.5f}});
    obj->SetActive(true);
    ps->Play();
    // Three simulated seconds, well past the longest lifetime of 1.1 s, so the initial filling is
    // over.
    for (int i = 0; i < 180; ++i) ps->Tick(1.0f / 60);
    list.Quads().reserve(static_cast<size_t>(count));
  }
  ~Rig() {
    // The engine goes first because its preferences file and resource root lie in the folder
    // removed next.
    engine.reset();
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::unique_ptr<Engine> engine;
  ParticleSystem* ps = nullptr;
  DrawList list;
};

void BM_ParticleTick(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rig.ps->Tick(1.0f / 60);
    benchmark::DoNotOptimize(rig.ps->ParticleCount());
  }
  state.counters["particles"] = rig.ps->ParticleCount();
}

void BM_ParticleTickAndCollect(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rig.ps->Tick(1.0f / 60);
    // Without this the quads of earlier frames would pile up.
    rig.list.Clear();
    rig.ps->CollectDraw(rig.list);
    benchmark::DoNotOptimize(rig.list.Quads().data());
  }
  state.counters["particles"] = rig.ps->ParticleCount();
}

BENCHMARK(BM_ParticleTick)->Arg(60)->Arg(1200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleTickAndCollect)->Arg(60)->Arg(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
