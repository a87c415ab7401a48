// Frame cost of drawing: collecting and sorting the draw list, and drawing it in software at 1920x1080.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <unistd.h>

#include "platform/backend/SdlRenderer.h"
#include "platform/draw/SoftwareRasterizer.h"
#include "platform/draw/Camera.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/Png.h"
#include "platform/draw/SortingGroup.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"

namespace {
// Measures what drawing one frame costs over the same synthetic scene. WriteAtlas puts a sprite
// page in a temporary folder and NightRoom builds its objects from it. In each benchmark Animate
// changes colours and angles, DrawCollector::Collect fills the room's DrawList, and the list then
// goes nowhere, to the software rasterizer, or to SDL. One warm-up frame runs before gAllocations
// is first read, so the reported count leaves out scene building and first-use growth.
std::atomic<long long> gAllocations{0};
}

// The replaced operators pair malloc with free; GCC cannot see that through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  // Relaxed order is enough because only the total matters. Calls to malloc that bypass operator
  // new, as C libraries make them, are not counted.
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory here, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace bt {
namespace {

// A 2048x2048 page: a 1920x1080 paper background, twelve 160x160 body parts, a 48x48 star.
std::filesystem::path WriteAtlas() {
  // Computed once per process; the process id keeps benchmarks running at the same time out of
  // each other's folder.
  static const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("bedtime-drawbench-" + std::to_string(::getpid()));
  // The JSON is written after the page, so its presence stands for both, and later rooms reuse the
  // files.
  if (std::filesystem::exists(root / "Atlas/bench.json")) return root;
  std::filesystem::create_directories(root / "Atlas");
  // ARGB as written, to the page's premultiplied RGBA.
  auto argb = [](uint32_t c) { return Image::Premultiplied((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff, c >> 24); };
  Image s = Image::Make(2048, 2048);
  s.Fill(0, 0, 1920, 1080, argb(0xfff0e6d2u));
  std::string sprites = R"("bg": {"x": 0, "y": 0, "w": 1920, "h": 1080, "ppu": 100})";
  for (int i = 0; i < 12; ++i) {
    // A pitch of 164 leaves 4 pixels between parts. The last one starts at 11 * 164 = 1804 and
    // ends at 1964, inside the 2048 page.
    const int x = (i % 12) * 164;
    // From i = 7 the product outgrows 24 bits: 0x203040 * 8 = 0x1018200. Its bit 24 is already set
    // in the 0xff alpha, so the part stays opaque and takes the colour 0x018200.
    s.Fill(x, 1100, 160, 160, argb(0xff000000u | static_cast<uint32_t>(0x203040 * (i + 1))));
    s.Fill(x + 40, 1140, 80, 80, argb(0x80ffffffu));
    sprites += ", \"part" + std::to_string(i) + "\": {\"x\": " + std::to_string(x) +
               ", \"y\": 1100, \"w\": 160, \"h\": 160, \"ppu\": 100}";
  }
  s.Fill(0, 1300, 48, 48, argb(0xffffffa0u));
  sprites += R"(, "star": {"x": 0, "y": 1300, "w": 48, "h": 48})";
  WritePng(s, root / "Atlas/bench.png", nullptr);
  // The temporary stream closes at the end of this statement, so the JSON is flushed before the
  // caller's engine looks for it.
  std::ofstream(root / "Atlas/bench.json") << "{\"page\": \"bench.png\", \"sprites\": {" << sprites << "}}";
  return root;
}

// Builds the scene in its constructor and keeps what the measured loops reuse: the objects to
// animate, both drawing targets, the list and the rasterizer. The caller gives the numbers of
// characters and stars.
struct NightRoom {
  NightRoom(int characters, int stars) {
    EngineOptions o;
    o.resourceRoot = WriteAtlas();
    o.prefsFile = o.resourceRoot / "prefs.txt";
    engine = std::make_unique<Engine>(o);
    // Called only once the engine exists, with the atlas folder as its resource root.
    auto sprite = [&](const std::string& n) { return FindSprite("Atlas/bench#" + n); };
    SceneObject* cam = engine->CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->SetLocalPosition({0, 0, -10});
    // 5.4 is half of 10.8, the background's 1080 pixels at 100 per unit.
    cam->AddComponent<Camera>()->orthographicSize = 5.4f;
    engine->CreateObject("bg")->AddComponent<SpriteRenderer>()->sprite = sprite("bg");
    for (int c = 0; c < characters; ++c) {
      SceneObject* ch = engine->CreateObject("animal" + std::to_string(c));
      // Five characters to a row, using integer division for the row: c = 7 lands at x = 0, y =
      // -1.
      ch->SetLocalPosition({-8 + (c % 5) * 4.0f, -3 + (c / 5) * 2.0f, 0});
      // Each character repeats the part orders 0 to 11, so the group's order is what tells one
      // character's parts from another's.
      ch->AddComponent<SortingGroup>()->sortingOrder = c;
      for (int p = 0; p < 12; ++p) {
        SceneObject* part = engine->CreateObject("part", ch);
        // Four columns by three rows, half a unit apart. A part is 1.6 units wide, so neighbours
        // overlap and their order matters.
        part->SetLocalPosition({(p % 4) * 0.5f - 0.75f, (p / 4) * 0.5f - 0.5f, 0});
        auto* r = part->AddComponent<SpriteRenderer>();
        r->sprite = sprite("part" + std::to_string(p));
        r->sortingOrder = p;
        parts.push_back(part);
      }
    }
    SceneObject* canvasObj = engine->CreateObject("Canvas");
    canvasObj->AddComponent<Canvas>()->matchWidthOrHeight = 1;
    canvasObj->AddComponent<UiRect>();
    for (int i = 0; i < stars; ++i) {
      SceneObject* st = engine->CreateObject("star", canvasObj);
      auto* r = st->AddComponent<UiRect>();
      r->SetSize({48, 48});
      // Scatters the stars the same way in each run: i = 19 gives 1843 % 1800 = 43, so x = -857,
      // and 1159 % 1000 = 159, so y = -341.
      r->SetAnchoredPosition({-900 + (i * 97) % 1800 * 1.0f, -500 + (i * 61) % 1000 * 1.0f});
      auto* img = st->AddComponent<UiImage>();
      img->sprite = sprite("star");
      images.push_back(img);
    }
    for (int i = 0; i < 2; ++i) {  // the darkening overlays and the spotlight
      SceneObject* ov = engine->CreateObject("night", canvasObj);
      auto* r = ov->AddComponent<UiRect>();
      // Anchors at opposite corners with no extra size stretch the overlay over its whole parent,
      // so each one blends across the full canvas.
      r->anchorMin = {0, 0};
      r->anchorMax = {1, 1};
      r->sizeDelta = {0, 0};
      auto* img = ov->AddComponent<UiImage>();
      // This alpha lasts only until the first Animate, which rewrites the alpha of everything in
      // images.
      img->color = {0, 0, 0.1f, 0.3f};
      images.push_back(img);
    }
    SceneObject* spot = engine->CreateObject("spotlight", canvasObj);
    spot->AddComponent<UiRect>()->SetSize({933, 1100});
    spotlight = spot->AddComponent<UiImage>();
    surface = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_ARGB8888);
  }
  ~NightRoom() { SDL_FreeSurface(surface); }

  // What the tweens and clips change every frame.
  void Animate(int frame) {
    // The index shifts the phase, so the alphas differ within a frame while staying between 0 and
    // 1.
    for (size_t i = 0; i < images.size(); ++i)
      images[i]->color.a = 0.5f + 0.5f * std::sin(frame * 0.05f + static_cast<float>(i));
    for (size_t i = 0; i < parts.size(); ++i)
      parts[i]->SetLocalEulerAngles({0, 0, 5 * std::sin(frame * 0.1f + static_cast<float>(i))});
    // Alpha slides from 0.8 to 0.701 over 100 frames, then jumps back.
    spotlight->color = {1, 235 / 255.0f, 141 / 255.0f, 0.8f - 0.001f * (frame % 100)};
  }

  // Owns the scene objects and components that the raw pointers below refer to.
  std::unique_ptr<Engine> engine;
  std::vector<SceneObject*> parts;
  std::vector<UiImage*> images;
  UiImage* spotlight = nullptr;
  SDL_Surface* surface = nullptr;         // SDL's software renderer draws here
  Image frame = Image::Make(1920, 1080);  // ours here
  DrawList list;
  SoftwareRasterizer raster;
};

void Report(benchmark::State& state, NightRoom& room, long long allocs) {
  state.counters["quads"] = static_cast<double>(room.list.Quads().size());
  // kAvgIterations divides the total by the number of measured frames.
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}

void BM_CollectAndSort(benchmark::State& state) {
  Log::SetQuiet(true);
  NightRoom room(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int frame = 0;
  room.Animate(frame);
  DrawCollector::Collect(*room.engine, room.list);  // warm: the list reaches its size
  const long long before = gAllocations.load();
  for (auto _ : state) {
    // Animating is inside the timed part, so its cost is included in the figure.
    room.Animate(++frame);
    DrawCollector::Collect(*room.engine, room.list);
    benchmark::DoNotOptimize(room.list.Order().data());
  }
  Report(state, room, gAllocations.load() - before);
}

void BM_SoftwareFrame1080p(benchmark::State& state) {
  Log::SetQuiet(true);
  NightRoom room(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  int frame = 0;
  room.Animate(frame);
  DrawCollector::Collect(*room.engine, room.list);
  // Lets the rasterizer do its first-use work before the allocation count is read.
  room.raster.Draw(room.list, room.frame, {0, 0, 0, 1});
  const long long before = gAllocations.load();
  for (auto _ : state) {
    room.Animate(++frame);
    DrawCollector::Collect(*room.engine, room.list);
    room.raster.Draw(room.list, room.frame, {0, 0, 0, 1});
    benchmark::DoNotOptimize(room.frame.pixels.data());
  }
  Report(state, room, gAllocations.load() - before);
}

// The same frame through SDL's geometry path on its software backend (what a window without a GPU would
// cost if it did not use our rasterizer).
void BM_SdlGeometryFrame1080p(benchmark::State& state) {
  Log::SetQuiet(true);
  NightRoom room(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(room.surface);
  {
    // The inner scope destroys this wrapper while the SDL renderer it draws through still exists.
    SdlRenderer geometry(sdl);
    int frame = 0;
    room.Animate(frame);
    DrawCollector::Collect(*room.engine, room.list);
    geometry.Draw(room.list, {0, 0, 0, 1});
    const long long before = gAllocations.load();
    for (auto _ : state) {
      room.Animate(++frame);
      DrawCollector::Collect(*room.engine, room.list);
      geometry.Draw(room.list, {0, 0, 0, 1});
      // SDL queues render commands; without the flush the loop would time the queueing and not the
      // drawing.
      SDL_RenderFlush(sdl);
    }
    Report(state, room, gAllocations.load() - before);
  }
  // Must come before the room goes out of scope, since the room frees the surface this renderer
  // draws on.
  SDL_DestroyRenderer(sdl);
}

// Collect and submit to a GL renderer (SDL's offscreen driver over EGL; here a software GL stands in for the
// GPU). Timed: collecting and queueing the frame's commands in SDL; not timed: SDL running them on GL and
// presenting.
void BM_GlSubmit(benchmark::State& state) {
  Log::SetQuiet(true);
  // Override priority wins over a driver set in the environment, and the hint has to be in place
  // before video starts.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no offscreen video");
    return;
  }
  SDL_Window* win = SDL_CreateWindow("bench", 0, 0, 1920, 1080, SDL_WINDOW_HIDDEN);
  SDL_Renderer* gl = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!gl) {
    state.SkipWithError("no GL renderer");
  } else {
    NightRoom room(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    {
      SdlRenderer geometry(gl);
      int frame = 0;
      room.Animate(frame);
      DrawCollector::Collect(*room.engine, room.list);
      geometry.Draw(room.list, {0, 0, 0, 1});
      SDL_RenderPresent(gl);
      const long long before = gAllocations.load();
      for (auto _ : state) {
        room.Animate(++frame);
        DrawCollector::Collect(*room.engine, room.list);
        geometry.Draw(room.list, {0, 0, 0, 1});
        // Stops only the clock: C++ allocations made while presenting still count in allocs/frame.
        state.PauseTiming();
        SDL_RenderPresent(gl);
        state.ResumeTiming();
      }
      Report(state, room, gAllocations.load() - before);
    }
    SDL_DestroyRenderer(gl);
  }
  if (win) SDL_DestroyWindow(win);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The arguments are characters and stars. {1, 40} makes 1 + 12 + 40 + 3 = 56 sprites and images,
// {20, 400} makes 644.
BENCHMARK(BM_CollectAndSort)->Args({1, 40})->Args({20, 400})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoftwareFrame1080p)->Args({1, 40})->Args({20, 400})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdlGeometryFrame1080p)->Args({1, 40})->Args({20, 400})->Unit(benchmark::kMillisecond);
// The count is fixed because the library would otherwise choose it from the timed part alone, and
// the untimed presents could make the run very long.
BENCHMARK(BM_GlSubmit)->Args({1, 40})->Args({20, 400})->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bt

BENCHMARK_MAIN();
