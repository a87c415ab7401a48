// bedtime: picks the backend from the command line and runs the loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/ads/AdOverlay.h"
#include "platform/ads/OfflineAdSdk.h"
#include "platform/backend/Renderer.h"
#include "platform/backend/SdlAudioDevice.h"
#include "platform/backend/SdlPlatform.h"
#include "platform/backend/SdlWindow.h"
#include "platform/engine/Config.h"
#include "platform/ui/UiInput.h"
#include "platform/engine/Engine.h"
#include "platform/engine/LinkOpener.h"
#include "platform/engine/Log.h"
#include "platform/engine/Platform.h"
#include "platform/engine/Resources.h"
#include "platform/runner/CommandLine.h"
#include "platform/runner/HeadlessRunner.h"
#include "platform/runner/Script.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/WavWriter.h"

using namespace bt;

static EngineOptions OptionsFrom(const CommandLine& cl) {
  EngineOptions o;
  o.headless = cl.headless;
  o.screenWidth = cl.headless ? cl.screenW : cl.windowW;
  o.screenHeight = cl.headless ? cl.screenH : cl.windowH;
  o.seed = cl.seed;
  o.prefsFile = cl.prefs;
  o.resourceRoot = cl.resources;
  return o;
}

static void LoadConfig(Engine& engine) {
  // This run's alone: what an earlier engine of the process loaded (on Android the game may start twice in one process)
  // goes first.
  Config::Instance().Clear();
  Config::Instance().LoadFile(engine.GetResources().Root() / "config" / "game.json");
  Config::Instance().ApplyEnvironment();
}

// The offline ad SDK and the overlay that shows its test ads, shared by both modes.
static void InstallAds(Engine& engine, bool headless) {
  auto options = OfflineAdSdk::OptionsFromConfig(headless);
  // Nobody taps a headless run's interstitial away: it closes itself after a while.
  if (headless && options.autoCloseSeconds <= 0) options.autoCloseSeconds = 3;
  AdSdk::SetInstance(std::make_shared<OfflineAdSdk>(options));
  AdOverlay::Install(engine);
}

static int RunWindow(const CommandLine& cl) {
  WindowOptions wo;
  wo.width = cl.windowW;
  wo.height = cl.windowH;
  wo.fullscreen = cl.fullscreen;
  // GL kept (or refused) whatever it runs on, for tests and figures.
  if (const char* drawing = std::getenv("BEDTIME_RENDERER"); drawing && *drawing && !wo.ParseDrawing(drawing)) {
    std::fprintf(stderr, "bedtime: BEDTIME_RENDERER is auto, gl or software, not '%s'\n", drawing);
    return 2;
  }
  std::string error;
  auto window = SdlWindow::Open(wo, &error);
  if (!window) {
    std::fprintf(stderr, "bedtime: no window: %s (try --headless)\n", error.c_str());
    return 1;
  }
  EngineOptions eo = OptionsFrom(cl);
  if (!cl.seedGiven) eo.seed = static_cast<uint64_t>(Platform::Get().Entropy());
  window->OutputSize(eo.screenWidth, eo.screenHeight);
  Engine engine(eo);
  engine.SetSceneLoadedHook([](const std::string& name) { Log::Write("scene loaded: " + name); });
  if (cl.trace)
    engine.SetMessageHook([](SceneObject* target, std::string_view message) {
      Log::Write("message: " + (target ? target->name : std::string("?")) + "." + std::string(message));
    });
  engine.SetRealTimeSource([] { return Platform::Get().Seconds(); });
  // The night's end in the log: what the figures wait for.
  engine.SetKeepAwakeHook([](bool on) { Log::Write(on ? "screen: kept lit" : "screen: may sleep"); });
  LoadConfig(engine);
  engine.SetAudioRealtime(true);
  SdlAudioDevice audio(engine.GetMixer());
  audio.Open();
  bool slept = false;
  engine.SetAudioStep([&audio, &slept](float dt) {
    audio.Step(dt);
    if (audio.Asleep() == slept) return;
    slept = audio.Asleep();
    char line[96];
    if (slept) std::snprintf(line, sizeof line, "audio: silent, the device let go");
    else std::snprintf(line, sizeof line, "audio: the device back for a sound in %.2f ms", audio.LastWakeMs());
    Log::Write(line);
  });
  Renderer renderer(engine, window->SdlRenderer());
  renderer.Install();
  UiInput::Install(engine);
  InstallAds(engine, false);
  engine.LoadSceneNow(cl.scene);
  const auto started = std::chrono::steady_clock::now();
  WindowLoopStats stats;
  const long long frames = RunWindowLoop(engine, *window, renderer, {}, &stats);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  Log::Write("window: " + std::to_string(frames) + " frames in " + std::to_string(static_cast<int>(seconds)) + " s (" +
             std::to_string(static_cast<int>(seconds > 0 ? frames / seconds + 0.5 : 0)) + " per second), " +
             std::to_string(stats.presented) + " presented");
  AdSdk::Shutdown();
  engine.SetAudioStep(nullptr);
  audio.Close();
  return 0;
}

static int RunHeadless(const CommandLine& cl) {
  std::optional<Script> script;
  if (!cl.script.empty()) {
    std::string error;
    script = Script::Load(cl.script.string(), error);
    if (!script) {
      std::fprintf(stderr, "bedtime: %s\n", error.c_str());
      return 2;
    }
  }
  Engine engine(OptionsFrom(cl));
  // Opened before the runner takes the log over, so that a path that cannot be written is told on stderr.
  WavWriter wav;
  if (!cl.audioOut.empty() && !wav.Open(cl.audioOut, engine.GetMixer().SampleRate(), 2)) return 1;
  Renderer renderer(engine);
  renderer.Install();
  UiInput::Install(engine);
  HeadlessRunner::Hooks hooks;
  hooks.locate = [](SceneObject* o) { return ScreenPointOfObject(o); };
  hooks.screenshot = [&renderer](const std::filesystem::path& png) { return renderer.Screenshot(png); };
  HeadlessRunner runner(engine, cl, std::cout, hooks);
  LoadConfig(engine);
  InstallAds(engine, true);
  // Headless, a link is only recorded: the transcript shows it.
  LinkOpener::Instance().SetHandler([](const std::string&) {});

  if (wav.IsOpen()) engine.SetAudioSink([&wav](const float* stereo, int frames) { wav.Write(stereo, frames); });
  engine.SetTargetFrameRate(cl.fps);
  engine.LoadSceneNow(cl.scene);
  const int rc = runner.Run(script ? &*script : nullptr);
  AdSdk::Shutdown();
  engine.SetAudioSink(nullptr);
  if (!cl.audioOut.empty() && !wav.Close()) return 1;
  return rc;
}

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Pages, frames and film frames are large and come and go; with a fixed threshold they are mapped on their
  // own and handed back when freed, instead of glibc raising the threshold and keeping the heap grown.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto cl = CommandLine::Parse(args, error);
  if (!cl) {
    std::fprintf(stderr, "bedtime: %s\n", error.c_str());
    return 2;
  }
  if (cl->help) {
    std::fputs(CommandLine::HelpText(), stdout);
    return 0;
  }
  if (cl->version) {
    std::printf("bedtime %s\n", BEDTIME_VERSION);
    return 0;
  }
  // A missing store or start scene would only show a blank screen: say so before anything opens.
  const std::filesystem::path root = cl->resources.empty() ? Resources::DefaultRoot() : cl->resources;
  if (std::string problem = StartProblem(root, !cl->resources.empty(), cl->scene); !problem.empty()) {
    std::fprintf(stderr, "bedtime: %s\n", problem.c_str());
    return 2;
  }
  // Both modes keep the player's settings in the same folder.
  static SdlPlatform platform;
  Platform::Install(&platform);
  return cl->headless ? RunHeadless(*cl) : RunWindow(*cl);
}
