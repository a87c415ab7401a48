#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace bt::test {

// A headless engine with its own preferences file and a captured log, for one test.
class TestEngine {
 public:
  explicit TestEngine(EngineOptions options = {});
  ~TestEngine();
  Engine& operator*() { return *engine; }
  Engine* operator->() { return engine.get(); }

  // Steps n frames of 1/fps seconds each.
  void Frames(int n, float fps = 60.0f);
  // Steps frames of 1/fps seconds until `seconds` of frame time have passed.
  void Seconds(double seconds, float fps = 60.0f);
  bool Logged(const std::string& part) const;

  std::filesystem::path dir;
  std::vector<std::string> log;
  std::unique_ptr<Engine> engine;
};

// Where the built resource store and the fixture files are.
std::filesystem::path BuiltResources();
std::filesystem::path Fixtures();

}  // namespace bt::test
