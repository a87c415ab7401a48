// The shipped rooms as the game draws them: the lobby ("Main") and the bedtime room ("Play") from the built
// resource store, at 1920x1080. Figures: our software frame (whole, and started from the kept layer as a
// window draws it; "fill" is the screens of pixels blended), draw collection alone, and GL submission next
// to the bare SDL2 floor of the same quads. SDL's own software geometry is not drawn beside ours: SDL 2.26
// reads past the edge of a large texture there and crashes, and the game never draws through it (on SDL's
// software renderer frames go through our rasterizer).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "core/GameEnvironment.h"
#include "platform/backend/SdlRenderer.h"
#include "platform/draw/Camera.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/FrameChange.h"
#if __has_include("platform/draw/FramePipeline.h")
#include "platform/draw/FramePipeline.h"
#endif
#include "platform/draw/SoftwareRasterizer.h"
#include "platform/engine/Config.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiInput.h"

#ifndef BEDTIME_BINARY_DIR
#define BEDTIME_BINARY_DIR "."
#endif

namespace bt {
namespace {

constexpr int kW = 1920, kH = 1080;
const char* const kScenes[] = {"Main", "Play"};

std::filesystem::path Store() {
  if (const char* r = std::getenv("BEDTIME_RES"); r && *r) return r;
  return std::filesystem::path(BEDTIME_BINARY_DIR) / "res";
}

// A headless engine in one of the rooms, a few seconds in (tweens under way, the animal settled).
struct Room {
  explicit Room(int scene) {
    Log::SetQuiet(true);
    EngineOptions o;
    o.headless = true;
    o.screenWidth = kW;
    o.screenHeight = kH;
    o.resourceRoot = Store();
    o.prefsFile = std::filesystem::temp_directory_path() / "bedtime-roomsbench-prefs.txt";
    engine = std::make_unique<Engine>(o);
    Config::Instance().LoadFile(engine->GetResources().Root() / "config" / "game.json");
    UiInput::Install(*engine);
    GameEnvironment::Instance().selectIndex = 0;
    GameEnvironment::Instance().selectAnimal = 3;
    ok = engine->LoadSceneNow(kScenes[scene]);
    for (int i = 0; i < 180 && ok; ++i) engine->Step(1.0f / 60);
    Collect();
  }
  void Step() { engine->Step(1.0f / 60); }
  void Collect() { DrawCollector::Collect(*engine, list); }
  Color Clear() const { return Camera::Main() ? Camera::Main()->backgroundColor : Color::Black(); }

  std::unique_ptr<Engine> engine;
  bool ok = false;
  DrawList list;
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_RoomSoftware(benchmark::State& state) {
  Room room(static_cast<int>(state.range(0)));
  if (!room.ok) return state.SkipWithError("the room did not load (is the store built?)");
  Image frame = Image::Make(kW, kH);
  SoftwareRasterizer raster;
  raster.UseFastPaths(state.range(1) != 0);  // 0: every quad through the general rows, as before the fast rows
  // 0: every frame whole; 1: from the kept layer; 2: as the window draws, also only where the frame changed.
  const int64_t mode = state.range(2);
  raster.KeepLayer(mode != 0);
  FrameChange change;
  raster.Draw(room.list, frame, room.Clear());  // warm: pages decoded
  change.CompareAndRemember(room.list, room.Clear(), kW, kH);
  double fill = 0, damage = 0;
  for (auto _ : state) {
    state.PauseTiming();
    room.Step();
    state.ResumeTiming();
    room.Collect();
    if (mode < 2) raster.Draw(room.list, frame, room.Clear());
    else if (change.CompareAndRemember(room.list, room.Clear(), kW, kH)) {
      raster.Draw(room.list, frame, room.Clear(), &change.Damage());
      double area = change.Damage().empty() ? 1.0 * kW * kH : 0;
      for (const auto& r : change.Damage()) area += 1.0 * r.w * r.h;
      damage += area / (1.0 * kW * kH);
    }
    fill += raster.LastFill();
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["quads"] = static_cast<double>(room.list.Quads().size());
  state.counters["fill"] = fill / static_cast<double>(state.iterations());
  if (mode == 2) state.counters["damage"] = damage / static_cast<double>(state.iterations());
  state.counters["from_layer"] = raster.LastFirstDrawn();
  state.SetLabel(std::string(kScenes[state.range(0)]) + (state.range(1) ? "" : " general rows only") +
                 (mode == 1   ? " kept layer"
                  : mode == 2 ? " kept layer, in places"
                              : ""));
}

void BM_RoomCollect(benchmark::State& state) {
  Room room(static_cast<int>(state.range(0)));
  if (!room.ok) return state.SkipWithError("the room did not load (is the store built?)");
  for (auto _ : state) {
    state.PauseTiming();
    room.Step();
    state.ResumeTiming();
    room.Collect();
    benchmark::DoNotOptimize(room.list.Order().data());
  }
  state.counters["quads"] = static_cast<double>(room.list.Quads().size());
  state.SetLabel(kScenes[state.range(0)]);
}

// GL submission: collect and hand the frame to SDL's GL renderer (offscreen over EGL; a software GL stands
// in for the GPU), flushed so that SDL's own queueing is in; presenting is not timed. The floor submits the
// same quads' vertices, already built, one SDL_RenderGeometry call a texture run as ours batches them.
void BM_RoomGlSubmit(benchmark::State& state) {
  // 0: ours as the window draws (only what changed, in places, over the kept layer); 1: the floor;
  // 2: ours drawing every frame whole, as before the window drew on change.
  const bool floor = state.range(1) == 1;
  const bool whole = state.range(1) == 2;
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return state.SkipWithError("no offscreen video");
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
  SDL_Renderer* gl = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!gl) {
    state.SkipWithError("no GL renderer");
  } else {
    Room room(static_cast<int>(state.range(0)));
    if (!room.ok) state.SkipWithError("the room did not load (is the store built?)");
    {
      SdlRenderer ours(gl);
      ours.KeepLayer(!whole);
      FrameChange change;
      ours.Draw(room.list, room.Clear());  // warm: textures made
      SDL_RenderPresent(gl);
      // The floor's batches: the vertices ours built for this frame, captured once.
      std::vector<SdlRenderer::Batch> batches;
      ours.RecordBatches(&batches);
      ours.Draw(room.list, room.Clear());
      ours.RecordBatches(nullptr);
      SDL_RenderPresent(gl);
      const std::clock_t cpu0 = std::clock();
      double drawn = 0;
      for (auto _ : state) {
        state.PauseTiming();
        room.Step();
        state.ResumeTiming();
        if (floor) {
          SDL_SetRenderDrawColor(gl, 0, 0, 0, 255);
          SDL_RenderClear(gl);
          for (const auto& b : batches) {
            if (!b.texture) SDL_SetRenderDrawBlendMode(gl, SDL_BLENDMODE_BLEND);
            SDL_RenderGeometry(gl, b.texture, b.vertices.data(), static_cast<int>(b.vertices.size()), b.indices.data(),
                               static_cast<int>(b.indices.size()));
          }
        } else {
          room.Collect();
          if (whole) ours.Draw(room.list, room.Clear());
          else if (change.CompareAndRemember(room.list, room.Clear(), kW, kH))
            ours.Draw(room.list, room.Clear(), &change.Damage());
          else --drawn;
          ++drawn;
        }
        SDL_RenderFlush(gl);
        state.PauseTiming();
        SDL_RenderPresent(gl);
        // The software GL draws on its own threads after the submission: reading a pixel waits for it, so
        // that the process's CPU per frame holds the whole frame.
        Uint32 pixel = 0;
        const SDL_Rect one{0, 0, 1, 1};
        SDL_RenderReadPixels(gl, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        state.ResumeTiming();
      }
      const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
      state.counters["process_cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
      state.counters["quads"] = static_cast<double>(room.list.Quads().size());
      state.counters["batches"] = static_cast<double>(batches.size());
      if (!floor) state.counters["drawn"] = drawn / static_cast<double>(state.iterations());
    }
    state.SetLabel(std::string(kScenes[state.range(0)]) + (floor ? " floor" : whole ? " ours, whole frames" : " ours"));
    SDL_DestroyRenderer(gl);
  }
  if (win) SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

BENCHMARK(BM_RoomSoftware)
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Args({0, 1, 2})
    ->Args({1, 1, 2})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_RoomCollect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomGlSubmit)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// The bedtime room at the calm frame rates, a minute of each: awake at 24 drawn frames a second, then asleep
// (the night's darkening under way) at 10. Each drawn frame goes through change detection and is drawn in
// places as the window draws it. Figures: software ms per drawn frame, and full-screen fills per hour (from
// the pipeline's plans where the build has one: the software and GL paths as drawn, the WebGL path counted
// from its plans alone, as no browser runs here).
#if __has_include("platform/draw/FramePipeline.h")
constexpr bool kPlans = true;
// Draws nothing: the plans WebGL is handed, counted (it keeps the canvas, whatever the plan says, and its
// layer, and copies nothing).
struct PlanCounter : FrameDevice {
  Costs costs{2048, 65536};
  bool KeepsFrame(const DrawList&) override { return true; }
  Costs DrawCosts() const override { return costs; }
  bool DrawLayer(const DrawList&, int, const FramePlan&) override { return true; }
  void DrawPlanned(const DrawList&, const FramePlan&) override {}
};
#else
constexpr bool kPlans = false;
#endif

void BM_BedtimeCalm(benchmark::State& state) {
  const bool asleep = state.range(0) != 0;
  const int steps = asleep ? 6 : 2;  // 60 Hz steps a drawn frame: 10 fps asleep, about 24 awake (2, 3, 2, 3...)
  Room room(1);
  if (!room.ok) return state.SkipWithError("the room did not load (is the store built?)");
  // Asleep: past the first count and the fall into sleep (the evening's script finds it asleep at 64.5 s),
  // while the room darkens (to 220 s) or after.
  if (asleep)
    for (int64_t i = 0; i < state.range(1) * 60; ++i) room.Step();
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  SDL_Window* win = nullptr;
  SDL_Renderer* gl = nullptr;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    win = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    gl = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  }
  {
    Image frame = Image::Make(kW, kH);
    SoftwareRasterizer raster;
    raster.KeepLayer(true);
    std::unique_ptr<SdlRenderer> ours = gl ? std::make_unique<SdlRenderer>(gl) : nullptr;
    FrameChange change, glChange;
#if __has_include("platform/draw/FramePipeline.h")
    FramePipeline web;
    web.KeepLayer(true);
    PlanCounter counter;
#endif
    double ms = 0, softFill = 0, glFill = 0, webFill = 0, quadFill = 0;
    int drawn = 0, frames = 0, webDrawn = 0;
    const int kFrames = asleep ? 600 : 1440;  // a minute
    for (auto _ : state) {
      for (int f = 0; f < kFrames; ++f) {
        for (int s = 0; s < steps + (!asleep && f % 2); ++s) room.Step();
        room.Collect();
        ++frames;
        const auto t0 = std::chrono::steady_clock::now();
        if (change.CompareAndRemember(room.list, room.Clear(), kW, kH)) {
          raster.Draw(room.list, frame, room.Clear(), &change.Damage());
          ++drawn;
          quadFill += raster.LastFill();
#if __has_include("platform/draw/FramePipeline.h")
          softFill += raster.Pipeline().LastFill();
#endif
        }
        ms += Ms(std::chrono::steady_clock::now() - t0);
        if (ours && glChange.CompareAndRemember(room.list, room.Clear(), kW, kH)) {
          ours->Draw(room.list, room.Clear(), &glChange.Damage());
          SDL_RenderPresent(gl);
#if __has_include("platform/draw/FramePipeline.h")
          glFill += ours->Pipeline().LastFill();
#endif
        }
#if __has_include("platform/draw/FramePipeline.h")
        if (web.DrawIfChanged(room.list, room.Clear(), kW, kH, counter)) {
          webFill += web.LastFill();
          ++webDrawn;
        }
#endif
      }
    }
    const double hour = 3600.0 / (static_cast<double>(frames) / (asleep ? 10.0 : 24.0));
    state.counters["drawn_per_s"] = drawn / (static_cast<double>(frames) / (asleep ? 10.0 : 24.0));
    state.counters["soft_ms_per_drawn"] = drawn ? ms / drawn : 0;
    state.counters["soft_quad_fills_per_h"] = quadFill * hour;
    if (kPlans) {
      state.counters["soft_fills_per_h"] = softFill * hour;
      state.counters["gl_fills_per_h"] = glFill * hour;
      state.counters["webgl_fills_per_h"] = webFill * hour;
      state.counters["webgl_drawn_per_s"] = webDrawn / (static_cast<double>(frames) / (asleep ? 10.0 : 24.0));
    }
  }
  state.SetLabel(!asleep ? "awake, 24 fps" : state.range(1) < 220 ? "asleep, darkening, 10 fps" : "asleep, dark, 10 fps");
  if (gl) SDL_DestroyRenderer(gl);
  if (win) SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_BedtimeCalm)->Args({0, 0})->Args({1, 62})->Args({1, 300})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bt

// With ROOMS_PROFILE_QUADS set: each quad of both rooms drawn alone, slowest first on sort -k4 -rn.
namespace bt {
void ProfileQuads() {
  for (int sc = 0; sc < 2; ++sc) {
    Room room(sc);
    Image frame = Image::Make(kW, kH);
    SoftwareRasterizer raster;
    raster.Draw(room.list, frame, room.Clear());
    DrawList one = room.list;
    for (int i : room.list.Order()) {
      one.Order() = {i};
      const auto t0 = std::chrono::steady_clock::now();
      for (int k = 0; k < 5; ++k) raster.Draw(one, frame, room.Clear());
      const double ms = Ms(std::chrono::steady_clock::now() - t0) / 5;
      const auto& q = room.list.Quads()[i];
      const Vec2* p = q.screen;
      std::fprintf(stderr, "%s q%d %-24s %7.2fms (%.1f,%.1f)(%.1f,%.1f)(%.1f,%.1f) a=%.3f st=%d m=%d\n", kScenes[sc], i,
                   q.sprite ? q.sprite->name.c_str() : "(solid)", ms, p[0].x, p[0].y, p[1].x, p[1].y, p[3].x, p[3].y,
                   q.color.a, static_cast<int>(q.stencil), q.writesMask);
    }
  }
}
}  // namespace bt

// With ROOMS_CHANGES set: for each room, how many of 120 frames changed each quad (in drawing order).
namespace bt {
void ProfileChanges() {
  // With ROOMS_ASLEEP set too: the bedtime room once the animal sleeps, at its 10 drawn frames a second.
  const bool asleep = std::getenv("ROOMS_ASLEEP") != nullptr;
  for (int sc = asleep ? 1 : 0; sc < 2; ++sc) {
    Room room(sc);
    if (asleep)
      for (int i = 0; i < 62 * 60; ++i) room.Step();
    std::vector<FrameChange::Key> last;
    std::vector<int> changed;
    for (int f = 0; f < 120; ++f) {
      for (int s = 0; s < (asleep ? 6 : 1); ++s) room.Step();
      room.Collect();
      std::vector<FrameChange::Key> keys;
      for (int i : room.list.Order()) keys.push_back(FrameChange::KeyOf(room.list.Quads()[static_cast<size_t>(i)]));
      changed.resize(keys.size());
      for (size_t k = 0; k < keys.size(); ++k) changed[k] += k >= last.size() || !(keys[k] == last[k]);
      last = keys;
    }
    for (size_t k = 0; k < changed.size(); ++k) {
      const auto& q = room.list.Quads()[static_cast<size_t>(room.list.Order()[k])];
      std::fprintf(stderr, "%s %3zu %-28s %-20s changed %3d a=%.3f\n", kScenes[sc], k,
                   q.sprite ? q.sprite->name.c_str() : "(solid)", q.owner ? q.owner->name.c_str() : "?", changed[k],
                   q.color.a);
    }
  }
}
}  // namespace bt

// With ROOMS_PLANS set: the plan of each drawn frame in the sleeping bedtime room, as the software path draws it.
namespace bt {
void ProfilePlans() {
  const int sc = std::atoi(std::getenv("ROOMS_PLANS"));  // 0: the lobby; 1: the bedtime room asleep
  Room room(sc);
  if (sc == 1)
    for (int i = 0; i < 62 * 60; ++i) room.Step();
  FramePipeline pipeline;
  pipeline.KeepLayer(true);
  PlanCounter gl;  // with WebGL's costs, or SDL GL's with ROOMS_GL set
  if (std::getenv("ROOMS_GL")) gl.costs = SdlRenderer(nullptr).DrawCosts();
  for (int f = 0; f < 200; ++f) {
    for (int s = 0; s < (sc == 1 ? 6 : 1); ++s) room.Step();
    room.Collect();
    if (!pipeline.DrawIfChanged(room.list, room.Clear(), kW, kH, gl)) continue;
    const FramePlan& p = pipeline.LastPlan();
    double area = 0;
    for (auto& r : p.regions) area += 1.0 * r.w * r.h / (kW * kH);
    std::fprintf(stderr, "f%3d base %d begin %2d keep %2d regions %zu (%.2f) keepFrame %d fill %.2f\n", f,
                 static_cast<int>(p.base), p.begin, p.keepAt, p.regions.size(), area, p.keepFrame, pipeline.LastFill());
  }
}
}  // namespace bt

int main(int argc, char** argv) {
  if (std::getenv("ROOMS_PLANS")) {
    bt::ProfilePlans();
    return 0;
  }
  if (std::getenv("ROOMS_CHANGES")) {
    bt::ProfileChanges();
    return 0;
  }
  if (std::getenv("ROOMS_PROFILE_QUADS")) {
    bt::ProfileQuads();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
}
