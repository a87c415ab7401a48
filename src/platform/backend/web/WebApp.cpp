#include "platform/backend/web/WebApp.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ads/AdOverlay.h"
#include "platform/ads/OfflineAdSdk.h"
#include "platform/audio/Mixer.h"
#include "platform/backend/web/DensityCap.h"
#include "platform/backend/web/PointerFilter.h"
#include "platform/backend/web/WebGlRenderer.h"
#include "platform/backend/web/WebPlatform.h"
#include "platform/backend/web/WebStorage.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/DrawList.h"
#include "platform/engine/Config.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FramePacer.h"
#include "platform/engine/Platform.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/runner/CommandLine.h"
#include "platform/runner/HeadlessRunner.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInput.h"

// ---- The page's side (web/loader.js defines the window.bt* hooks).

// JavaScript, not C++: the formatter would break its operators.
// clang-format off
EM_JS(void, bt_js_problem, (const char* text), {
  if (window.btProblem) window.btProblem(UTF8ToString(text));
});

EM_JS(void, bt_js_started, (int testMode), {
  if (window.btStarted) window.btStarted(testMode);
});

EM_JS(void, bt_js_test_done, (int rc), {
  if (window.btTestDone) window.btTestDone(rc);
});

EM_JS(void, bt_js_density_cap, (double density), {
  if (window.btDensityCap) window.btDensityCap(density);
});

// The page's AudioContext (web/loader.js makes it on the first touch as window.btAudio).
EM_JS(int, bt_js_audio_running, (), {
  return window.btAudio && window.btAudio.state === "running" ? 1 : 0;
});

EM_JS(void, bt_js_audio_sleep, (), {
  if (!window.btAudio) return;
  window.btAudio.suspend();
  console.log("page: sound suspended (silent)");
});

EM_JS(void, bt_js_audio_wake, (), {
  if (!window.btAudio) return;
  var t = performance.now();
  window.btAudio.resume().then(function () {
    window.btAudioWakeMs = performance.now() - t;
    console.log("page: sound resumed in " + window.btAudioWakeMs.toFixed(1) + " ms");
  });
});

EM_JS(void, bt_js_panel, (int open), {
  if (window.btPanel) window.btPanel(open);
});
// clang-format on

namespace bt {
namespace {

// What the test driver asked for; one engine frame runs per animation frame until it is done.
struct TestJob {
  enum class Kind { None, Frames, Until, Scene } kind = Kind::None;
  long long frames = 0;
  double until = 0;
  std::string scene;
};

struct Figure {
  double sum = 0, max = 0;
  long long n = 0;
  void Add(double v) {
    sum += v;
    if (v > max) max = v;
    ++n;
  }
  double Mean() const { return n ? sum / static_cast<double>(n) : 0; }
};

struct App {
  CommandLine cl;
  bool test = false;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<WebGlRenderer> renderer;
  std::unique_ptr<PointerFilter> pointer;
  std::unique_ptr<HeadlessRunner> runner;
  FramePacer pacer{FramePacer::kPageCatchUp};
  bool drew = false;          // the frame's last step drew something new
  long long presented = 0;    // frames drawn (the figures)
  double fills = 0;           // screens of pixels they wrote
  bool audioStarted = false;  // the page's Web Audio pulls the mix
  bool audioSlept = false;    // we suspended it for silence
  DensityCap densityCap;
  double density = 1;  // device pixels per page pixel of the drawing buffer
  // Of the update steps one animation frame runs, only the last draws.
  bool drawThisStep = true;
  bool paused = false;
  std::vector<float> audio;
  TestJob job;
  float cssW = 0, cssH = 0;
  // Figures: CPU time of the engine's update (the step without drawing) and of drawing, per frame, in all
  // scenes and in the bedtime room; the intervals between animation frames.
  Figure update, draw, updatePlay, drawPlay, interval;
  double drawMs = 0;
  double lastFrameMs = 0;
  std::vector<std::string> early;  // log lines until the first scene is up, for the page's message
  int panelOpen = -1;              // what the page was last told
};

App* app = nullptr;

// A panel is open when a button of a canvas drawn over the scene (but under the ads) can be pressed: the page
// shows the game larger then on an upright screen, so that a grown-up's fingers fit its controls.
void TellPanel() {
  bool open = false;
  for (Button* b : app->engine->FindObjectsOfType<Button>()) {
    if (!b->IsActiveAndEnabled()) continue;
    const Canvas* c = Canvas::RootOf(b->GameObject());
    if (c && c->sortingOrder > 0 && c->sortingOrder < AdOverlay::kSortingOrder) {
      open = true;
      break;
    }
  }
  if (static_cast<int>(open) == app->panelOpen) return;
  app->panelOpen = open;
  bt_js_panel(open ? 1 : 0);
}

void Step(float dt) {
  Engine& e = *app->engine;
  app->drawMs = 0;
  const double t0 = emscripten_get_now();
  if (app->test) app->runner->Frame();
  else e.Step(dt);
  const double updateMs = emscripten_get_now() - t0 - app->drawMs;
  app->update.Add(updateMs);
  app->draw.Add(app->drawMs);
  if (e.ActiveScene() && e.ActiveScene()->Name() == "Play") {
    app->updatePlay.Add(updateMs);
    app->drawPlay.Add(app->drawMs);
  }
}

bool TestJobDone() {
  Engine& e = *app->engine;
  switch (app->job.kind) {
    case TestJob::Kind::None: return true;
    case TestJob::Kind::Frames: return app->job.frames <= 0;
    case TestJob::Kind::Until: return e.Time() >= app->job.until - 1e-9;
    case TestJob::Kind::Scene: return e.ActiveScene() && e.ActiveScene()->Name() == app->job.scene;
  }
  return true;
}

void FinishJob(int rc) {
  app->job.kind = TestJob::Kind::None;
  bt_js_test_done(rc);
}

// Silence costs nothing: after a quiet while the AudioContext is suspended (checked on every animation frame,
// stepped or not), and the voices move on here unheard; the next sound resumes it before it is mixed.
constexpr double kSoundSleepAfter = 2.0;

void SleepSoundIfSilent() {
  if (!app->audioStarted || app->audioSlept) return;
  Mixer& m = app->engine->GetMixer();
  if (m.QuietSeconds() < kSoundSleepAfter || m.Audible() || !bt_js_audio_running()) return;
  bt_js_audio_sleep();
  app->audioSlept = true;
}

void SoundStep(float dt) {
  if (!app->audioSlept) return;
  Mixer& m = app->engine->GetMixer();
  if (bt_js_audio_running()) {  // the page resumed it (shown again, a touch): it pulls the mix again
    app->audioSlept = false;
    return;
  }
  if (m.Audible()) {
    bt_js_audio_wake();
    app->audioSlept = false;
    return;
  }
  m.Advance(static_cast<int>(std::lround(dt * m.SampleRate())));
}

EM_BOOL OnAnimationFrame(double nowMs, void*) {
  if (!app || app->paused) return EM_TRUE;
  if (app->lastFrameMs > 0) app->interval.Add(nowMs - app->lastFrameMs);
  app->lastFrameMs = nowMs;
  Engine& e = *app->engine;
  if (app->test) {
    // The fixed clock, one frame per animation frame, only while the test driver has asked for frames.
    if (app->job.kind == TestJob::Kind::None) return EM_TRUE;
    if (TestJobDone()) {
      FinishJob(0);
      return EM_TRUE;
    }
    if (app->job.kind == TestJob::Kind::Scene && e.Time() >= app->job.until) {
      app->runner->Say("error: scene " + app->job.scene + " not loaded in time");
      FinishJob(1);
      return EM_TRUE;
    }
    Step(0);
    TellPanel();
    if (app->job.kind == TestJob::Kind::Frames) --app->job.frames;
    if (TestJobDone()) FinishJob(0);
    return EM_TRUE;
  }
  // One loop policy with the window (FramePacer): fixed steps as many as the clock asks, the calm frame rate
  // by skipping animation frames, and none at all while nothing changes until an input or a timer.
  const double now = nowMs / 1000;
  // The display's own rate, every animation frame: frames held back to the calm rate do not make the device
  // look slow.
  if (const double d = app->densityCap.Frame(nowMs, app->density)) bt_js_density_cap(d);
  SleepSoundIfSilent();
  if (app->pacer.WaitFor(now) > 0) return EM_TRUE;
  const FramePacer::Frame frame = app->pacer.Next(now, e.TargetFrameRate());
  if (frame.steps <= 0 && frame.catchUp <= 0) return EM_TRUE;
  app->drew = false;
  app->drawThisStep = false;
  for (double left = frame.catchUp; left > 1e-9; left -= FramePacer::kMaxStep)
    Step(static_cast<float>(std::min(left, FramePacer::kMaxStep)));
  for (int i = 0; i < frame.steps; ++i) {
    app->drawThisStep = i + 1 == frame.steps;
    Step(static_cast<float>(frame.dt));
  }
  app->drawThisStep = true;
  TellPanel();
  if (app->drew) ++app->presented, app->fills += app->renderer->LastFill();
  app->pacer.Done(now, {app->drew, e.TargetFrameRate(), e.CalmFrameRate(), e.NextTimerIn(), e.IsKeptAwake()});
  return EM_TRUE;
}

void LoadConfig(Engine& engine) {
  Config::Instance().LoadFile(engine.GetResources().Root() / "config" / "game.json");
  Config::Instance().ApplyEnvironment();
}

void InstallAds(Engine& engine, bool test) {
  auto options = OfflineAdSdk::OptionsFromConfig(test);
  // No thread for the SDK in the page: its events come inside the frame, on the game's thread.
  options.ownThread = false;
  if (test && options.autoCloseSeconds <= 0) options.autoCloseSeconds = 3;
  AdSdk::SetInstance(std::make_shared<OfflineAdSdk>(options));
  AdOverlay::Install(engine);
}

}  // namespace

int RunWebApp(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The page's own flag, not the command line's: the test mode draws every frame (for the figures).
  const bool drawEveryFrame = std::erase(args, std::string("--draw-every-frame")) > 0;
  std::string error;
  auto cl = CommandLine::Parse(args, error);
  if (!cl) {
    bt_js_problem(("The page's settings are not understood: " + error).c_str());
    return 2;
  }
  app = new App();  // lives as long as the page
  app->cl = *cl;
  app->test = cl->headless;

  EngineOptions eo;
  eo.headless = app->test;
  eo.screenWidth = cl->screenW;
  eo.screenHeight = cl->screenH;
  static WebPlatform platform;
  Platform::Install(&platform);
  eo.seed = cl->seedGiven ? cl->seed : static_cast<uint64_t>(platform.Entropy());
  eo.resourceRoot = cl->resources.empty() ? std::filesystem::path("/res") : cl->resources;
  eo.prefsStorage = std::make_shared<WebStorage>();
  app->engine = std::make_unique<Engine>(eo);
  Engine& engine = *app->engine;

  if (app->test) {
    HeadlessRunner::Hooks hooks;
    hooks.locate = [](SceneObject* o) { return ScreenPointOfObject(o); };
    app->runner = std::make_unique<HeadlessRunner>(engine, app->cl, std::cout, hooks);
  } else {
    engine.SetSceneLoadedHook([](const std::string& name) { Log::Write("scene loaded: " + name); });
    engine.SetRealTimeSource([] { return Platform::Get().Seconds(); });
    // Until the scene is up, log lines are kept for the page's message should the store be damaged.
    Log::SetSink([](std::string_view line) {
      if (app->early.size() < 8) app->early.emplace_back(line);
    });
  }

  app->renderer = std::make_unique<WebGlRenderer>(engine);
  if (!app->renderer->Open("#canvas", app->test, &error)) {
    bt_js_problem(("This browser cannot draw the game (" + error + ").").c_str());
    return 1;
  }
  // The test mode draws only for its screenshots, as the headless runner does (SwiftShader needs tens of
  // milliseconds for a full frame), unless the page asks for every frame.
  if (!app->test || drawEveryFrame)
    engine.SetDrawHook([] {
      if (!app->drawThisStep) return;
      const double t0 = emscripten_get_now();
      // The game itself draws only a frame that changed; the test page asking for every frame gets them all.
      if (app->test) app->renderer->DrawFrame();
      else app->drew = app->renderer->DrawFrameIfChanged();
      app->drawMs += emscripten_get_now() - t0;
    });
  app->pointer = std::make_unique<PointerFilter>(engine.GetInput());
  UiInput::Install(engine);
  LoadConfig(engine);
  InstallAds(engine, app->test);
  if (app->test) engine.SetTargetFrameRate(cl->fps);

  if (!app->test) engine.SetAudioStep(SoundStep);
  const bool loaded = engine.LoadSceneNow(cl->scene);
  if (!app->test) Log::SetSink(nullptr);
  if (!loaded && app->test && !std::filesystem::exists(eo.resourceRoot / "Scenes" / (cl->scene + ".json"))) {
    bt_js_problem(("The page's address names a scene the game does not have: scene=" + cl->scene + ".").c_str());
    return 1;
  }
  if (!loaded) {
    std::string why = app->early.empty() ? "the first scene is missing" : app->early.front();
    bt_js_problem(
        ("The game's files are damaged and it cannot start. Reloading the page fetches them again. (" + why + ")")
            .c_str());
    return 1;
  }
  emscripten_request_animation_frame_loop(OnAnimationFrame, nullptr);
  bt_js_started(app->test ? 1 : 0);
  return 0;
}

}  // namespace bt

// ---- Called by the page.
using bt::app;

extern "C" {

// kind: 0 mouse down, 1 mouse move, 2 mouse up (id: the button), 3 touch start, 4 touch move, 5 touch end
// (id: the touch), 6 the page lost the pointer, 7 touch cancelled by the browser. Positions in page pixels from the
// canvas's top left.
EMSCRIPTEN_KEEPALIVE void bt_pointer(int kind, int id, float x, float y) {
  if (!app) return;
  bt::PointerFilter& p = *app->pointer;
  // A hand on the screen brings the full frame rate back at once; a hovering mouse only ends a still wait.
  if (kind == 1 || kind == 6) app->pacer.Woken();
  else app->pacer.Touched(emscripten_get_now() / 1000);
  switch (kind) {
    case 0: p.MouseDown(id, x, y); break;
    case 1: p.MouseMove(x, y); break;
    case 2: p.MouseUp(id, x, y); break;
    case 3: p.TouchStart(id, x, y); break;
    case 4: p.TouchMove(id, x, y); break;
    case 5: p.TouchEnd(id, x, y); break;
    case 7: p.TouchCancel(id); break;
    default: p.Release(); break;
  }
}

// The Android back key, the browser's back button and Escape.
EMSCRIPTEN_KEEPALIVE void bt_back() {
  if (!app) return;
  app->pacer.Touched(emscripten_get_now() / 1000);
  app->engine->GetInput().Queue(bt::Input::EventKind::Back);
}

// The canvas's size in page pixels (unrounded: fingers are measured in them) and in device pixels. The test mode keeps
// the screen size it was given. letterboxed: the game lies in a strip across an upright screen, where the whole of it
// keeps clear of the banner.
EMSCRIPTEN_KEEPALIVE void bt_resize(float cssW, float cssH, int pixelW, int pixelH, int letterboxed) {
  if (!app) return;
  bt::Canvas::BandForEveryCanvas(letterboxed != 0);
  app->cssW = cssW;
  app->cssH = cssH;
  if (!app->test && pixelW > 0 && pixelH > 0) app->engine->SetScreenSize(pixelW, pixelH);
  if (cssW > 0 && pixelW > 0) {
    app->density = static_cast<double>(pixelW) / cssW;
    // Fingers are measured in page pixels: the UI keeps its touch targets and panels large enough in them.
    app->engine->SetPointSize(static_cast<float>(app->engine->ScreenWidth()) / static_cast<float>(cssW));
  }
  app->pointer->SetScale(static_cast<float>(cssW), static_cast<float>(cssH), app->engine->ScreenWidth(),
                         app->engine->ScreenHeight());
}

// Hidden pages stop the loop; the page suspends Web Audio itself.
EMSCRIPTEN_KEEPALIVE void bt_visible(int visible) {
  if (!app) return;
  app->paused = !visible;
  if (!visible) app->pointer->Release();
  app->pacer.Reset();
}

// Web Audio runs (after the first touch): from now on its callback pulls the mix; until then the frame loop
// mixes and drops it, so that sounds keep their time.
EMSCRIPTEN_KEEPALIVE int bt_audio_start() {
  if (!app) return 0;
  if (!app->test) app->engine->SetAudioRealtime(true);
  app->audioStarted = !app->test;
  return app->engine->GetMixer().SampleRate();
}

EMSCRIPTEN_KEEPALIVE float* bt_audio_render(int frames) {
  if (!app || frames <= 0) return nullptr;
  app->audio.resize(static_cast<size_t>(frames) * 2);
  if (app->test) std::fill(app->audio.begin(), app->audio.end(), 0.0f);
  else app->engine->GetMixer().Render(app->audio.data(), frames);
  return app->audio.data();
}

// ---- The test mode's driver (web/test/driver.mjs), through Runtime.evaluate.

EMSCRIPTEN_KEEPALIVE void bt_test_say(const char* line) {
  if (app && app->runner) app->runner->Say(line);
}

EMSCRIPTEN_KEEPALIVE void bt_test_frames(int n) {
  if (!app || !app->test) return;
  app->job = {bt::TestJob::Kind::Frames, n, 0, {}};
}

// As the headless runner waits: frames until the engine's time reaches now + seconds.
EMSCRIPTEN_KEEPALIVE void bt_test_wait(double seconds) {
  if (!app || !app->test) return;
  app->job = {bt::TestJob::Kind::Until, 0, app->engine->Time() + seconds, {}};
}

EMSCRIPTEN_KEEPALIVE void bt_test_until_scene(const char* name, double seconds) {
  if (!app || !app->test) return;
  app->job = {bt::TestJob::Kind::Scene, 0, app->engine->Time() + seconds, name};
}

// The screen point (pixels, origin bottom left) of an object's centre in out[0..1]; 0 when it is not on screen.
EMSCRIPTEN_KEEPALIVE int bt_test_locate(const char* name, float* out) {
  if (!app) return 0;
  bt::SceneObject* o = app->engine->Find(name);
  std::optional<bt::Vec2> p = o ? bt::ScreenPointOfObject(o) : std::nullopt;
  if (!p) return 0;
  out[0] = p->x;
  out[1] = p->y;
  return 1;
}

// Draws the current state now, as the headless runner's screenshot does, for the page to read back.
EMSCRIPTEN_KEEPALIVE void bt_test_draw() {
  if (app) app->renderer->DrawFrame();
}

// Draws as the game does: only a frame that changed, in places over the kept canvas. The rectangles drawn
// (0: the whole frame), or -1 when nothing changed.
EMSCRIPTEN_KEEPALIVE int bt_test_draw_changed() {
  if (!app || !app->renderer->DrawFrameIfChanged()) return -1;
  return static_cast<int>(app->renderer->LastPlan().regions.size());
}

// Boxes the last frame drew its kept layer again in (0: the layer was whole, kept as it was or not used).
EMSCRIPTEN_KEEPALIVE int bt_test_layer_patches() {
  return app ? static_cast<int>(app->renderer->LastPlan().layerPatches.size()) : 0;
}

// What an active object's image shows, as JSON: {"sprite": "num_3", "alpha": 0.4}; "null" without one (how the
// driver reads the gate's problem and the settings' toggles).
EMSCRIPTEN_KEEPALIVE const char* bt_test_image(const char* objectName) {
  static std::string text;
  text = "null";
  if (!app) return text.c_str();
  if (bt::SceneObject* o = app->engine->Find(objectName))
    if (auto* image = o->GetComponent<bt::UiImage>()) {
      char alpha[32];
      std::snprintf(alpha, sizeof alpha, "%.3f", image->color.a);
      text = "{\"sprite\":\"" + (image->sprite ? image->sprite->name : std::string()) + "\",\"alpha\":" + alpha + "}";
    }
  return text.c_str();
}

// Every button that can be pressed now, with the box that takes its touches (screen pixels, origin bottom
// left), as JSON: [{"name":"Key1","box":[x0,y0,x1,y1]},...]. What the layout tests check against the page.
EMSCRIPTEN_KEEPALIVE const char* bt_test_buttons() {
  static std::string text;
  if (!app) return "[]";
  bt::UiInput probe(*app->engine);
  text = "[";
  const std::vector<bt::UiInput::TouchBox> boxes = probe.TouchBoxes();
  for (const bt::UiInput::TouchBox& b : boxes) {
    // Not one covered by something above (a panel over another): a touch at its centre must press it.
    if (!b.button->interactable || probe.ButtonUnder((b.min + b.max) * 0.5f) != b.button) continue;
    char part[96];
    std::snprintf(part, sizeof part, "\"box\":[%.2f,%.2f,%.2f,%.2f]}", b.min.x, b.min.y, b.max.x, b.max.y);
    if (text.size() > 1) text += ",";
    text += "{\"name\":\"" + b.button->GameObject()->name + "\"," + part;
  }
  text += "]";
  return text.c_str();
}

// The boxes of the ad overlay that take touches (the banner), as JSON: [[x0,y0,x1,y1],...] in screen pixels.
EMSCRIPTEN_KEEPALIVE const char* bt_test_ad_boxes() {
  static std::string text;
  if (!app) return "[]";
  bt::DrawList list;
  bt::DrawCollector::Collect(*app->engine, list, false);
  text = "[";
  for (const bt::DrawQuad& q : list.Quads()) {
    if (q.sortingOrder != bt::AdOverlay::kSortingOrder || !q.raycastTarget) continue;
    bt::Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (const bt::Vec2& p : q.screen) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    char part[96];
    std::snprintf(part, sizeof part, "%s[%.1f,%.1f,%.1f,%.1f]", text.size() > 1 ? "," : "", lo.x, lo.y, hi.x, hi.y);
    text += part;
  }
  text += "]";
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* bt_test_scene() {
  static std::string name;
  name = app && app->engine->ActiveScene() ? app->engine->ActiveScene()->Name() : "";
  return name.c_str();
}

// Runs `frames` steps of the fixed clock at once and returns the milliseconds they took: the per-frame CPU
// figure without the page clock's coarse grain (a benchmark, for bench/web/figures.mjs).
EMSCRIPTEN_KEEPALIVE double bt_test_bench(int frames) {
  if (!app || !app->test) return -1;
  const double t0 = emscripten_get_now();
  for (int i = 0; i < frames; ++i) app->runner->Frame();
  return emscripten_get_now() - t0;
}

// The figures as one line of JSON.
EMSCRIPTEN_KEEPALIVE const char* bt_figures() {
  static std::string text;
  if (!app) return "{}";
  auto fig = [](const char* name, const bt::Figure& f) {
    char b[160];
    std::snprintf(b, sizeof b, "\"%s\":{\"meanMs\":%.4f,\"maxMs\":%.3f,\"frames\":%lld}", name, f.Mean(), f.max, f.n);
    return std::string(b);
  };
  char time[128];
  std::snprintf(time, sizeof time, "\"time\":%.4f,\"presented\":%lld,\"fills\":%.3f,\"calm\":%d,\"soundSlept\":%s,",
                app->engine->Time(), app->presented, app->fills, app->engine->CalmFrameRate(),
                app->audioSlept ? "true" : "false");
  text = "{" + std::string(time) + fig("update", app->update) + "," + fig("draw", app->draw) + "," +
         fig("updatePlay", app->updatePlay) + "," + fig("drawPlay", app->drawPlay) + "," +
         fig("interval", app->interval) + "}";
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void bt_figures_reset() {
  if (!app) return;
  app->update = app->draw = app->updatePlay = app->drawPlay = app->interval = {};
}

}  // extern "C"
