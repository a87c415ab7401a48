#include "scenes/LobbyController.h"

#include <cmath>

#include "ads/AdmobController.h"
#include "core/GameEnvironment.h"
#include "core/SoundController.h"
#include "panels/Setting.h"
#include "panels/VorlekAdsController.h"
#include "platform/engine/SceneObject.h"
#include "scenes/SceneTest.h"

namespace bt {
namespace {

using State = AnimationController::State;

// The fixture lobby "Main": the play button's centre is at (960, 140) on the 1920x1080 screen.
class LobbyScene : public test::SceneTest {
 protected:
  void Open() {
    Load("Main");
    lobby = Find("Lobby")->GetComponent<LobbyController>();
  }
  void OpenAndWait() {
    Open();
    Frames(1);
    Until([&] { return !lobby->IsRoll(); }, 5);
  }
  GameEnvironment& Env() { return GameEnvironment::Instance(); }
  float WheelAngle() { return Find("Wheel")->LocalEulerAngles().z; }
  // A sideways drag in the middle of the screen, then the wheel's turn to its end.
  void DragBy(float dx) {
    Drag({900, 600}, {900 + dx, 600});
    Seconds(0.6);
  }
  Vec2 PlayButton() { return ScreenOf("PlayButton"); }
  // A press on the play button held for `frames` frames after the press, released `dx` pixels to the side.
  void PressPlay(int frames, float dx) {
    const Vec2 at = PlayButton();
    Down(at);
    Frames(frames);
    Up({at.x + dx, at.y});
  }
  bool Chosen() { return !Playing(Clip("Sounds/Test/char")).empty(); }

  LobbyController* lobby = nullptr;
};

TEST_F(LobbyScene, OpeningFillsTheWheelUncoversAndFadesTheMusicIn) {
  Open();
  EXPECT_TRUE(Find("Black")->ActiveSelf()) << "covered from the start";
  Frames(1);
  EXPECT_TRUE(lobby->IsRoll());
  EXPECT_EQ(Env().selectIndex, 0);
  EXPECT_EQ(Env().selectAnimal, 3);
  const int wheel[5] = {3, 8, 0, 15, 17};
  for (int i = 0; i < 5; ++i) {
    AnimationController* a = lobby->WheelAnimal(i);
    ASSERT_NE(a, nullptr) << i;
    EXPECT_EQ(a->Index(), wheel[i]);
    EXPECT_EQ(a->GameObject()->Parent(), Find("Slot" + std::to_string(i)));
    EXPECT_TRUE(a->GameObject()->ActiveSelf());
    EXPECT_EQ(a->GameObject()->LocalScale(), Vec3(240));
    EXPECT_EQ(a->GetSorting()->sortingOrder, 2);
    EXPECT_EQ(a->CurrentState(), State::IDLE);
  }
  ASSERT_NE(Music(), nullptr);
  EXPECT_EQ(Music()->GetClip(), Clip("Sounds/Lobby/Dormelo_5"));
  EXPECT_EQ(Music()->GetVolume(), 0.0f);

  Drag({900, 600}, {1400, 600});  // locked during the opening
  EXPECT_EQ(Env().selectIndex, 0);
  const double full = Until([&] { return Music()->GetVolume() == 1.0f; }, 5);
  EXPECT_NEAR(full + 4.0 / kFps, 2.0, 3.0 / kFps);
  EXPECT_TRUE(lobby->IsRoll());
  const double open = Until([&] { return !lobby->IsRoll(); }, 5);
  EXPECT_NEAR(open, 0.5, 2.0 / kFps);
  EXPECT_FALSE(Find("Black")->ActiveSelf());
  EXPECT_EQ(Env().sceneState, GameEnvironment::SceneState::MAIN);

  SceneObject* admob = t->FindWithTag("admob");
  ASSERT_NE(admob, nullptr);
  EXPECT_EQ(admob->name, "Admob");
  ASSERT_NE(admob->GetComponent<AdmobController>(), nullptr);
  EXPECT_TRUE(admob->GetComponent<AdmobController>()->IsInitialized());
}

// Each row: drag direction (+1 right, -1 left), then the wheel index, the animal in front and the wheel angle.
TEST_F(LobbyScene, DragsStepTheWheelBothWaysAndWrapAround) {
  OpenAndWait();
  const struct {
    int dir, index, animal;
    float angle;
  } steps[] = {{+1, 4, 17, -72}, {-1, 0, 3, 0},   {-1, 1, 8, 72},   {-1, 2, 0, 144}, {-1, 3, 15, 216},
               {-1, 4, 17, 288}, {-1, 0, 3, 360}, {+1, 4, 17, 288}, {+1, 3, 15, 216}};
  auto drag = Clip("Sounds/Test/drag");
  for (auto& s : steps) {
    DragBy(400.0f * static_cast<float>(s.dir));
    EXPECT_EQ(Env().selectIndex, s.index);
    EXPECT_EQ(Env().selectAnimal, s.animal);
    EXPECT_NEAR(WheelAngle(), s.angle, 1e-3);
    EXPECT_FALSE(lobby->IsRoll()) << "the tween's finish unlocks the wheel";
  }
  // Every slot keeps its animal; the wheel only turns.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(lobby->WheelAnimal(i)->GameObject()->ActiveSelf());
  // A turn plays the drag sound at 0.2.
  Drag({900, 600}, {500, 600});
  ASSERT_EQ(Playing(drag).size(), 1u);
  EXPECT_FLOAT_EQ(Playing(drag)[0]->GetVolume(), 0.2f);
}

TEST_F(LobbyScene, FiveSlotGroupsShowOnlyTheFrontGroup) {
  Env().OpenList = 10;
  OpenAndWait();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lobby->WheelAnimal(i)->GameObject()->ActiveSelf(), i < 5) << i;
  DragBy(400);  // 0 -> 9: slot 4 shows group 1
  EXPECT_EQ(Env().selectIndex, 9);
  EXPECT_EQ(Env().selectAnimal, 9);
  EXPECT_FALSE(lobby->WheelAnimal(4)->GameObject()->ActiveSelf());
  EXPECT_TRUE(lobby->WheelAnimal(9)->GameObject()->ActiveSelf());
  EXPECT_TRUE(lobby->WheelAnimal(3)->GameObject()->ActiveSelf());
  DragBy(-400);  // 9 -> 0
  EXPECT_EQ(Env().selectIndex, 0);
  EXPECT_EQ(Env().selectAnimal, 3);
  EXPECT_TRUE(lobby->WheelAnimal(9)->GameObject()->ActiveSelf()) << "slot 4 keeps what it showed";
}

// The same swipe on every screen: a share of its width (300 pixels of 1920), whatever the density.
TEST_F(LobbyScene, TheSameShareOfTheScreenTurnsTheWheelOnEveryScreen) {
  OpenAndWait();
  const struct { int w, h; } screens[] = {{640, 360}, {1170, 540}, {2732, 2048}};
  int expected = 0;
  for (auto sc : screens) {
    t->SetScreenSize(sc.w, sc.h);
    Frames(1);
    const float share = LobbyController::kDragShare * static_cast<float>(sc.w);
    const Vec2 from{sc.w * 0.4f, sc.h * 0.55f};
    Drag(from, {from.x + share - 1, from.y});
    Seconds(0.6);
    EXPECT_EQ(Env().selectIndex, expected) << sc.w << ": a swipe just short of the share turned the wheel";
    Drag(from, {from.x - share - 1, from.y});
    Seconds(0.6);
    expected = (expected + 1) % 5;  // the fixture wheel's five slots
    EXPECT_EQ(Env().selectIndex, expected) << sc.w << ": a swipe just past the share did not turn the wheel";
  }
}

TEST_F(LobbyScene, OnlyDragsOfMoreThan300PixelsTurnAndNotWhileTurning) {
  OpenAndWait();
  const struct {
    float dx;
    int index;
  } rows[] = {{300, 0}, {-300, 0}, {301, 4}, {-301, 0}, {-301, 1}};
  for (auto r : rows) {
    DragBy(r.dx);
    EXPECT_EQ(Env().selectIndex, r.index) << r.dx;
  }
  Drag({900, 600}, {1300, 600});
  EXPECT_TRUE(lobby->IsRoll());
  Drag({900, 600}, {1300, 600});  // while the wheel turns
  Seconds(0.6);
  EXPECT_EQ(Env().selectIndex, 0);
  // A press made during the turn and released after it is not a drag either.
  Drag({900, 600}, {1300, 600});
  Down({900, 600});
  Seconds(0.6);
  Up({1300, 600});
  Seconds(0.6);
  EXPECT_EQ(Env().selectIndex, 4);
}

// Each row: frames held after the press, sideways movement at the release, whether the animal is chosen.
TEST_F(LobbyScene, OnlyAShortStillTapOnThePlayButtonChooses) {
  const struct {
    int frames;
    float dx;
    bool chooses;
  } rows[] = {{0, 0, true},  {18, 0, true},  {19, 0, false}, {0, 9, true},
              {0, -9, true}, {0, 10, false}, {0, -10, false}};
  for (auto r : rows) {
    OpenAndWait();
    PressPlay(r.frames, r.dx);
    EXPECT_EQ(Chosen(), r.chooses) << r.frames << " frames, " << r.dx << " px";
    EXPECT_EQ(lobby->IsLeaving(), r.chooses);
  }
}

TEST_F(LobbyScene, ChoosingMakesTheAnimalHappyFadesOutAndLoadsPlay) {
  OpenAndWait();
  DragBy(400);  // animal 17 in front
  Tap(PlayButton());
  AnimationController* chosen = lobby->WheelAnimal(4);
  EXPECT_TRUE(Chosen());
  EXPECT_EQ(chosen->CurrentState(), State::HAPPY);
  EXPECT_TRUE(Find("Spotlight")->GetComponent<AlphaTween>()->Enabled());
  EXPECT_TRUE(Find("Spotlight")->GetComponent<AlphaTween>()->IsForward());
  EXPECT_TRUE(Find("SelectBurst")->GetComponent<ParticleSystem>()->IsPlaying());

  // Nothing more happens on the way out: no drag, no second choice, no panel.
  const double t0 = t->Time() - 1.0 / kFps;
  DragBy(400);
  EXPECT_EQ(Env().selectIndex, 4);
  EXPECT_EQ(Env().selectAnimal, 17);
  Tap(PlayButton());
  EXPECT_TRUE(Playing(Clip("Sounds/Test/char")).empty()) << "the first has ended; no second";
  Tap(ScreenOf("SettingButton"));
  EXPECT_FALSE(Setting::Instance()->IsSetting());
  EXPECT_TRUE(Playing(Clip("Sounds/Test/click")).empty());

  Until([&] { return Find("Black")->ActiveSelf(); }, 3);
  EXPECT_NEAR(t->Time() - t0, 1.5, 2.0 / kFps);
  EXPECT_FALSE(Find("Black")->GetComponent<AlphaTween>()->IsForward());
  EXPECT_GT(Music()->GetVolume(), 0.9f) << "the fade-out starts with the cover";
  Until([&] { return Music() == nullptr; }, 3);
  EXPECT_NEAR(t->Time() - t0, 2.5, 3.0 / kFps);
  Until([&] { return !loaded.empty() && loaded.back() == "Play"; }, 3);
  EXPECT_NEAR(t->Time() - t0, 3.5, 4.0 / kFps);
  EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "Play"), 1);
  EXPECT_EQ(Env().selectIndex, 4);
  EXPECT_EQ(Env().selectAnimal, 17);
}

TEST_F(LobbyScene, WheelIgnoresInputWhileAPanelIsOpen) {
  OpenAndWait();
  Tap(ScreenOf("SettingButton"));
  ASSERT_TRUE(Setting::Instance()->IsSetting());
  EXPECT_EQ(Playing(Clip("Sounds/Test/click")).size(), 1u);
  DragBy(400);
  Tap(PlayButton());
  EXPECT_EQ(Env().selectIndex, 0);
  EXPECT_FALSE(Chosen());
  // The release on the panel's close button, far from the press that opened the panel, is no drag.
  Tap(ScreenOf("SettingClose"));
  EXPECT_FALSE(Setting::Instance()->IsSetting());
  Seconds(0.6);
  EXPECT_EQ(Env().selectIndex, 0);
  EXPECT_FALSE(lobby->IsRoll());
  DragBy(400);
  EXPECT_EQ(Env().selectIndex, 4);

  Tap(ScreenOf("PromoButton"));
  ASSERT_TRUE(VorlekAdsController::Instance()->IsVorlekAds());
  DragBy(-400);
  Tap(PlayButton());
  EXPECT_EQ(Env().selectIndex, 4);
  EXPECT_FALSE(Chosen());
}

TEST_F(LobbyScene, SecondVisitFadesTheMusicInAgainWithoutASecondAdmob) {
  OpenAndWait();
  DragBy(400);
  ASSERT_EQ(Env().selectIndex, 4);
  SoundController::Instance()->StopBGM();  // as the way out of the lobby leaves it
  Open();
  Frames(1);
  EXPECT_EQ(Env().selectIndex, 0);
  EXPECT_EQ(Env().selectAnimal, 3);
  ASSERT_NE(Music(), nullptr);
  EXPECT_EQ(Music()->GetVolume(), 0.0f);
  Until([&] { return !lobby->IsRoll(); }, 5);
  EXPECT_EQ(Music()->GetVolume(), 1.0f);
  EXPECT_NEAR(WheelAngle(), 0, 1e-6);
  EXPECT_EQ(t->FindAllWithTag("admob").size(), 1u);
  EXPECT_EQ(sdk->inits, 1);
}

TEST_F(LobbyScene, SpotlightIsResizedOnPadScreensOnly) {
  const struct {
    int w, h;
    Vec2 size;
  } rows[] = {{2048, 1536, {933, 1100}}, {1920, 1080, {700, 1000}}, {2436, 1125, {700, 1000}}};
  for (auto r : rows) {
    t->SetScreenSize(r.w, r.h);
    Open();
    Frames(1);
    EXPECT_EQ(Find("Spotlight")->GetComponent<UiRect>()->GetSize(), r.size) << r.w << "x" << r.h;
  }
}

}  // namespace
}  // namespace bt
