// bedtime: picks the backend from the command line and runs the loop.
#include <cstdio>
#include <iostream>
#include <memory>

#include "platform/engine/Config.h"
#include "platform/engine/Engine.h"
#include "platform/engine/LinkOpener.h"
#include "platform/engine/Log.h"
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
  Config::Instance().LoadFile(engine.GetResources().Root() / "config" / "game.json");
  Config::Instance().ApplyEnvironment();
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
  HeadlessRunner::Hooks hooks;
  HeadlessRunner runner(engine, cl, std::cout, hooks);
  LoadConfig(engine);
  // Headless, a link is only recorded: the transcript shows it.
  LinkOpener::Instance().SetHandler([](const std::string&) {});

  WavWriter wav;
  if (!cl.audioOut.empty()) {
    if (!wav.Open(cl.audioOut, engine.GetMixer().SampleRate(), 2)) return 1;
    engine.SetAudioSink([&wav](const float* stereo, int frames) { wav.Write(stereo, frames); });
  }
  engine.SetTargetFrameRate(cl.fps);
  engine.LoadSceneNow(cl.scene);
  const int rc = runner.Run(script ? &*script : nullptr);
  engine.SetAudioSink(nullptr);
  if (!cl.audioOut.empty() && !wav.Close()) return 1;
  return rc;
}

int main(int argc, char** argv) {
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
  if (cl->headless) return RunHeadless(*cl);
  std::fprintf(stderr, "bedtime: this build has no window backend yet; use --headless\n");
  return 1;
}
