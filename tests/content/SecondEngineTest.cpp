// A second engine in one process, as a second SDL_main on Android makes: the game starts exactly as it did the
// first time, whatever the first run left in the game's statics. No reset by hand here.
#ifdef BEDTIME_ANIMAL_TESTS

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "ads/FakeAdSdk.h"
#include "core/GameEnvironment.h"
#include "core/TavuUtils.h"
#include "effects/ChangeMoon.h"
#include "panels/Vaildation.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiInput.h"
#include "scenes/LobbyController.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

// What a player sees of a run's start: the lobby's moon, the animal it shows, the gate's first problem and the
// random stream after them.
struct Start {
  int moon = -1;
  int selectIndex = -1;
  int anser = -1;
  int strikes = -1;
  int nextRandom = -1;
  std::string fps;
  bool operator==(const Start&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Start& s) {
  return o << "moon " << s.moon << ", animal " << s.selectIndex << ", anser " << s.anser << ", strikes " << s.strikes
           << ", random " << s.nextRandom << ", " << s.fps;
}

// One run of the game in an engine of its own: the lobby, the back key to the gate; then what a player does
// that the game keeps for the rest of the run (another animal, a wrong answer, the frame-rate counter).
Start PlayARun(const std::filesystem::path& dir) {
  EngineOptions o;
  o.resourceRoot = test::BuiltResources();
  o.prefsFile = dir / "prefs.txt";
  o.seed = 7;
  AdSdk::SetInstance(std::make_shared<test::FakeAdSdk>());
  Start s;
  {
    Engine engine(o);
    engine.SetRealTimeSource([t = 0.0]() mutable { return t += 1.0 / 60; });
    UiInput::Install(engine);
    EXPECT_TRUE(engine.LoadSceneNow("Main"));
    auto seconds = [&](double n) {
      for (int i = 0; i < static_cast<int>(n * 60); ++i) engine.Step(1.0f / 60);
    };
    seconds(3.5);
    if (auto* moon = engine.FindObjectOfType<ChangeMoon>(true))
      for (size_t i = 0; i < moon->list_moon.size(); ++i)
        if (moon->list_moon[i] && moon->list_moon[i]->ActiveSelf()) s.moon = static_cast<int>(i);
    s.selectIndex = GameEnvironment::Instance().selectIndex;
    s.fps = TavuUtils::GetFps();
    engine.GetInput().Queue(Input::EventKind::Back);
    seconds(0.5);
    Vaildation* gate = Vaildation::Instance();
    EXPECT_TRUE(gate && gate->IsValidation());
    if (!gate) return s;
    s.anser = gate->anser;
    s.strikes = Vaildation::Strikes();
    s.nextRandom = engine.Rng().Range(0, 1 << 30);

    GameEnvironment::Instance().selectIndex = 3;
    for (char c : std::to_string(gate->anser + 1)) gate->PressNumpad(c - '0');
    seconds(1.5);
    EXPECT_EQ(Vaildation::Strikes(), 1);
    for (int i = 0; i < 90; ++i) TavuUtils::GetFps(), engine.Step(1.0f / 60);
  }
  AdSdk::SetInstance(nullptr);
  return s;
}

TEST(SecondEngine, StartsTheGameAsTheFirstDid) {
  const auto dir = std::filesystem::temp_directory_path() / ("bedtime-second-engine-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Log::SetQuiet(true);
  const Start first = PlayARun(dir);
  std::filesystem::remove(dir / "prefs.txt");
  const Start second = PlayARun(dir);
  Log::SetQuiet(false);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(first.anser >= 0, true) << first;
  EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace bt

#endif
