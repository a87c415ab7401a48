#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/runner/CommandLine.h"
#include "platform/runner/Script.h"

namespace bt {

// Drives the engine with the fixed clock, feeds it the script's input and writes the transcript.
class HeadlessRunner {
 public:
  struct Hooks {
    // Screen point (pixels, origin bottom left) of an object's centre, for tap-object.
    std::function<std::optional<Vec2>(SceneObject*)> locate;
    // Draws the current frame and writes it as a PNG; false on failure.
    std::function<bool(const std::filesystem::path&)> screenshot;
  };

  HeadlessRunner(Engine& engine, const CommandLine& options, std::ostream& transcript, Hooks hooks = {});
  ~HeadlessRunner();

  // Exit status: 0 done, 1 a step failed (timeout, missing object, a screenshot not written), 2 bad script.
  int Run(const Script* script);
  void Say(const std::string& line);
  // One step of the fixed clock (the browser's test mode runs one per animation frame).
  void Frame();
  float FrameTime() const { return dt_; }

 private:
  void Frames(double seconds);
  Vec2 ToEngine(double x, double y) const;
  int RunStep(const ScriptStep& s);

  Engine& engine_;
  const CommandLine& options_;
  std::ostream& out_;
  Hooks hooks_;
  std::mutex mutex_;
  std::atomic<double> now_{0};
  float dt_;
  bool quit_ = false;
};

}  // namespace bt
