// One whole evening, headless: the lobby, the bedtime room, asleep, and back to the lobby.
#include <gtest/gtest.h>

#include "ads/AdmobController.h"
#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/SceneObject.h"
#include "scenes/LobbyController.h"
#include "scenes/PlayController.h"
#include "scenes/SceneTest.h"

namespace bt {
namespace {

using State = AnimationController::State;

class OneEvening : public test::SceneTest {
 protected:
  GameEnvironment& Env() { return GameEnvironment::Instance(); }
  std::string ActiveScene() { return t->ActiveScene() ? t->ActiveScene()->Name() : ""; }
  template <class T>
  T* Controller(const char* object) {
    SceneObject* o = Find(object);
    return o ? o->GetComponent<T>() : nullptr;
  }
  // The letter the counter shows, or 0.
  char Letter() {
    SceneObject* g = Find("Glyph6");
    if (!g || !g->ActiveSelf()) return 0;
    auto& s = g->GetComponent<UiImage>()->GetSprite();
    return s && s->name.size() > 6 ? s->name[6] : 0;
  }
};

TEST_F(OneEvening, FromTheLobbyToSleepAndBack) {
  Env().SetSelectBGM(1);
  Env().SetIsCount(false);
  const auto prefsBefore =
      std::vector<int>{Env().GetSelectBGM(), Env().GetIsBGM(), Env().GetIsSFX(), Env().GetIsCount()};

  // The lobby: the wheel fills, the cover lifts, the music fades in.
  Load("Main");
  Frames(1);
  auto* lobby = Controller<LobbyController>("Lobby");
  ASSERT_NE(lobby, nullptr);
  Until([&] { return !lobby->IsRoll(); }, 5);
  ASSERT_EQ(Env().sceneState, GameEnvironment::SceneState::MAIN);
  ASSERT_EQ(Music()->GetVolume(), 1.0f);
  auto firstAd = sdk->LastRequestedInterstitial();
  ASSERT_TRUE(firstAd) << "the lobby set advertising up";

  // Two drags to the left bring wheel index 2 (animal 0) to the front; a tap on the play button chooses it.
  for (int i = 0; i < 2; ++i) {
    Drag({1200, 600}, {700, 600});
    Until([&] { return !lobby->IsRoll(); }, 2);
  }
  ASSERT_EQ(Env().selectIndex, 2);
  ASSERT_EQ(Env().selectAnimal, 0);
  Tap(ScreenOf("PlayButton"));
  ASSERT_EQ(lobby->WheelAnimal(2)->CurrentState(), State::HAPPY);
  Until([&] { return ActiveScene() == "Play"; }, 5);
  ASSERT_EQ(ActiveScene(), "Play");
  EXPECT_EQ(Music(), nullptr) << "the lobby's music went with it";

  // The bedtime room: animal 0 on its spot in scenery 2, the second song fading in under the lifting cover.
  Frames(1);
  auto* room = Controller<PlayController>("Play");
  ASSERT_NE(room, nullptr);
  AnimationController* animal = room->Animal();
  ASSERT_NE(animal, nullptr);
  EXPECT_EQ(animal->Index(), 0);
  EXPECT_EQ(animal->GameObject()->Parent(), Find("AnimalPos"));
  EXPECT_TRUE(Find("Background2")->ActiveSelf());
  EXPECT_FALSE(Find("Background0")->ActiveSelf());
  ASSERT_NE(Music(), nullptr);
  EXPECT_EQ(Music()->GetClip(), Clip("Sounds/BGM/Dormelo_2"));
  Until([&] { return room->IsStart(); }, 6);
  EXPECT_EQ(Music()->GetVolume(), 1.0f);
  EXPECT_EQ(Env().sceneState, GameEnvironment::SceneState::PLAY);

  // Counting in letters, then sleepy and asleep with the bubble loop.
  Until([&] { return Letter() != 0; }, 7);
  EXPECT_EQ(Letter(), 'a');
  Until([&] { return Letter() == 'b'; }, 6);
  Until([&] { return animal->CurrentState() == State::SLEEP; }, 45);
  ASSERT_EQ(animal->CurrentState(), State::SLEEP);
  EXPECT_EQ(Letter(), 'i');
  ASSERT_NE(animal->GetSleepEffect(), nullptr);
  Frames(1);
  EXPECT_TRUE(animal->GetSleepEffect()->IsInState("SleepBubble"));
  EXPECT_GT(Find("Night0")->GetComponent<UiImage>()->GetColor().a, 0.0f) << "the room darkens";

  // A double tap wakes it for a moment; it falls asleep again by itself.
  Tap(ScreenOf("AnimalTap"));
  Tap(ScreenOf("AnimalTap"));
  EXPECT_EQ(animal->CurrentState(), State::AMOUNT);
  Until([&] { return animal->CurrentState() == State::SLEEP; }, 2);
  EXPECT_EQ(animal->CurrentState(), State::SLEEP);

  // The interstitial has loaded meanwhile. In the sleeping room the menu button shows its sign across the
  // screen; a tap there fades out and returns to the lobby, without the interstitial: the child has fallen asleep.
  test::OnSdkThread([&] { firstAd->Loaded(); });
  Tap(ScreenOf("MenuButton"));
  Seconds(1);
  EXPECT_NE(Music(), nullptr) << "one tap leaves nothing";
  Tap(ScreenOf("MenuConfirm"));
  Until([&] { return Music() == nullptr; }, 2);
  Until([&] { return ActiveScene() == "Main"; }, 4);
  ASSERT_EQ(ActiveScene(), "Main");
  EXPECT_EQ(firstAd->shows, 0);

  // The lobby again, with the same settings and the one ad object.
  Frames(1);
  lobby = Controller<LobbyController>("Lobby");
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(Env().selectIndex, 0);
  EXPECT_EQ(Env().selectAnimal, 3);
  ASSERT_NE(Music(), nullptr);
  EXPECT_EQ(Music()->GetClip(), Clip("Sounds/Lobby/Dormelo_5"));
  Until([&] { return !lobby->IsRoll(); }, 5);
  EXPECT_EQ(Music()->GetVolume(), 1.0f);
  EXPECT_EQ(t->FindAllWithTag("admob").size(), 1u);
  EXPECT_EQ(sdk->inits, 1);
  EXPECT_EQ((std::vector<int>{Env().GetSelectBGM(), Env().GetIsBGM(), Env().GetIsSFX(), Env().GetIsCount()}),
            prefsBefore);
  EXPECT_FALSE(t.Logged("cannot be loaded"));
  EXPECT_FALSE(t.Logged("field '")) << "the fixture scenes match the components";
}

}  // namespace
}  // namespace bt
