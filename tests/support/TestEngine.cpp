#include "support/TestEngine.h"

#include "platform/engine/Config.h"

#include <atomic>
#include <unistd.h>

namespace bt::test {

// The process id keeps test processes running side by side apart, and the counter does so for
// engines within one process. A folder left by an earlier process with the same id is cleared
// first.
static std::filesystem::path FreshDir() {
  static std::atomic<int> n{0};
  auto d = std::filesystem::temp_directory_path() /
           ("bedtime-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

TestEngine::TestEngine(EngineOptions options) : dir(FreshDir()) {
  if (options.prefsFile.empty()) options.prefsFile = dir / "prefs.txt";
  if (options.resourceRoot.empty()) options.resourceRoot = BuiltResources();
  Log::SetQuiet(true);
  Log::SetSink([this](std::string_view line) { log.emplace_back(line); });
  // The game's statics start over with every engine by themselves, as a second run in one process needs.
  engine = std::make_unique<Engine>(options);
  // Ad identifiers of the SDK's form that belong to no account; a test of other values sets its own after.
  Config& config = Config::Instance();
  config.Set("ads.appId", "ca-app-pub-0000000000000000~0000000000");
  config.Set("ads.bannerId", "ca-app-pub-0000000000000000/0000000001");
  config.Set("ads.interstitialId", "ca-app-pub-0000000000000000/0000000002");
  config.Set("ads.rewardedId", "ca-app-pub-0000000000000000/0000000003");
}

TestEngine::~TestEngine() {
  // The sink writes into this object, so it stays until the engine is gone and is removed before
  // log dies.
  engine.reset();
  Log::SetSink(nullptr);
  Log::SetQuiet(false);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void TestEngine::Frames(int n, float fps) {
  for (int i = 0; i < n; ++i) engine->Step(1.0f / fps);
}

void TestEngine::Seconds(double seconds, float fps) {
  // The small margin keeps rounding in the summed frame times from costing one extra frame.
  const double end = engine->Time() + seconds - 1e-9;
  while (engine->Time() < end) engine->Step(1.0f / fps);
}

bool TestEngine::Logged(const std::string& part) const {
  for (auto& l : log)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

std::filesystem::path BuiltResources() { return std::filesystem::path(BEDTIME_BINARY_DIR) / "res"; }
std::filesystem::path Fixtures() {
  return std::filesystem::path(BEDTIME_SOURCE_DIR) / "tests" / "support" / "fixtures";
}

}  // namespace bt::test
