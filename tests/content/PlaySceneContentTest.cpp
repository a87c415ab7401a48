// The bedtime room as the game ships it: the scene "Play" from the built resource store.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "animals/AnimationController.h"
#include "animals/AnimationListController.h"
#include "animals/CountController.h"
#include "core/GameEnvironment.h"
#include "core/SpriteManager.h"
#include "effects/AllTweenPlay.h"
#include "effects/ChangeMoon.h"
#include "effects/ClickParticle.h"
#include "effects/StarLight.h"
#include "platform/ads/AdOverlay.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/Animator.h"
#include "platform/anim/ScaleTween.h"
#include "platform/draw/Camera.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/DrawList.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiRect.h"
#include "scenes/PlayController.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using State = AnimationController::State;

constexpr float kFps = 64;  // keeps frame-time sums exact

class BuiltPlayScene : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(test::BuiltResources() / "Scenes" / "Play.json"))
      GTEST_SKIP() << "built without the game's content";
    t->SetSceneLoadedHook([this](const std::string& name) { loaded.push_back(name); });
    UiInput::Install(*t.engine);
  }

  // Loads the room with the lobby's choice and runs its first frame.
  void Enter(int32_t index, int32_t animal, int w = 1920, int h = 1080) {
    t->SetScreenSize(w, h);
    GameEnvironment::Instance().selectIndex = index;
    GameEnvironment::Instance().selectAnimal = animal;
    ASSERT_TRUE(t->LoadSceneNow("Play"));
    Frames(1);
    SceneObject* o = t->Find("Play");
    ASSERT_NE(o, nullptr);
    room = o->GetComponent<PlayController>();
    ASSERT_NE(room, nullptr);
  }

  void Frames(int n) { t.Frames(n, kFps); }
  void Seconds(double s) { t.Seconds(s, kFps); }
  double Now() { return t->Time(); }
  template <class F>
  double Until(F&& done, double limit) {
    const double start = Now();
    while (!done() && Now() - start < limit) t->Step(1.0f / kFps);
    return Now() - start;
  }
  void Tap(Vec2 at) {
    t->GetInput().Queue(Input::EventKind::Down, at);
    Frames(1);
    t->GetInput().Queue(Input::EventKind::Up, at);
    Frames(1);
  }
  Vec2 ScreenOf(const char* name) {
    SceneObject* o = t->Find(name);
    EXPECT_NE(o, nullptr) << name;
    auto p = o ? ScreenPointOfObject(o) : std::nullopt;
    EXPECT_TRUE(p.has_value()) << name;
    return p.value_or(Vec2{-1, -1});
  }
  std::string SpriteOf(const Ref<UiImage>& image) {
    return image && image->GetSprite() ? image->GetSprite()->name : "";
  }
  bool Shown(const Ref<UiImage>& image) { return image && image->GameObject()->ActiveInHierarchy(); }

  test::TestEngine t;
  PlayController* room = nullptr;
  std::vector<std::string> loaded;
};

TEST_F(BuiltPlayScene, LoadsCleanWithEverythingTheRoomAsksFor) {
  Enter(0, 3);
  Frames(2);
  EXPECT_TRUE(t.log.empty()) << t.log.front();

  // The room's own references.
  EXPECT_TRUE(room->black && room->animal_pos && room->bird_pos && room->ani_core && room->spotlight &&
              room->countCtrl);
  EXPECT_NE(room->sfx_click, nullptr);
  ASSERT_EQ(room->background.size(), 2u);
  for (auto& paper : room->background) {
    const std::string name = SpriteOf(paper);
    EXPECT_TRUE(name == "bg_paper_02" || name == "bg_paper_03") << name;
  }
  // Two darkening overlays and the cover of the night's end, drawn over the counter and under the menu button.
  ASSERT_EQ(room->night.size(), 3u);
  SceneObject* cover = room->night[2]->GameObject();
  const auto& order = cover->Parent()->Children();
  auto at = [&](const char* name) {
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i]->name == name) return static_cast<int>(i);
    return -1;
  };
  EXPECT_GT(at("Night2"), at("Counter"));
  EXPECT_LT(at("Night2"), at("MenuButton"));
  EXPECT_FALSE(room->night[2]->RaycastTarget()) << "the menu button stays in reach";
  for (auto& n : room->night) {
    ASSERT_TRUE(n);
    EXPECT_NE(n->GetSprite(), nullptr) << n->GameObject()->name;
    EXPECT_EQ(n->GameObject()->GetComponent<UiRect>()->anchorMin, Vec2(-0.1f, -0.1f)) << "covers the screen";
  }
  EXPECT_NE(room->spotlight->GameObject()->GetComponent<UiImage>(), nullptr);
  EXPECT_NE(room->spotlight->GameObject()->GetComponent<UiRect>(), nullptr);
  for (auto* layer : {&room->backgroundObject, &room->backObject, &room->frontObject}) {
    ASSERT_EQ(layer->size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      ASSERT_TRUE((*layer)[i]);
      auto* img = (*layer)[i]->GetComponent<UiImage>();
      ASSERT_NE(img, nullptr);
      EXPECT_NE(img->GetSprite(), nullptr) << (*layer)[i]->name;
    }
  }

  // Every animal of the wheel and the home scene is in the roster.
  EXPECT_EQ(room->ani_core->GetList().size(), 20u);
  for (int id = 0; id < 20; ++id) {
    if (id == 3) continue;  // taken out for the room
    EXPECT_NE(room->ani_core->GetAnimationObject(id), nullptr) << id;
  }

  // The counter: seven slots, its tween group, pulse and sparkle, and every glyph it may ask for.
  CountController* counter = room->countCtrl.Get();
  ASSERT_EQ(counter->count.size(), 7u);
  for (auto& slot : counter->count) EXPECT_TRUE(slot);
  EXPECT_TRUE(counter->allTween && counter->ts_obj && counter->ptc);
  EXPECT_GE(counter->allTween->tweens.size(), 7u);
  for (int d = 0; d <= 9; ++d)
    EXPECT_NE(SpriteManager::Instance().GetSprite("num_glow_0" + std::to_string(d)), nullptr) << d;
  for (char c = 'a'; c <= 'z'; ++c)
    EXPECT_NE(SpriteManager::Instance().GetSprite(std::string("alpha_") + c + "_glow"), nullptr) << c;

  // The buttons reach the room.
  auto button = [&](const char* name) { return t->Find(name) ? t->Find(name)->GetComponent<Button>() : nullptr; };
  ASSERT_NE(button("MenuButton"), nullptr);
  EXPECT_EQ(button("MenuButton")->target.Get(), room->GameObject());
  EXPECT_EQ(button("MenuButton")->message, "MainMenu");
  ASSERT_NE(button("AnimalTap"), nullptr);
  EXPECT_EQ(button("AnimalTap")->target.Get(), room->GameObject());
  EXPECT_EQ(button("AnimalTap")->message, "ClickAnimal");

  // Night sky, moon and touch sparkles.
  ASSERT_NE(Camera::Main(), nullptr);
  EXPECT_EQ(Camera::Main()->GameObject()->tag, "MainCamera");
  SceneObject* fx = t->Find("TouchFx");
  ASSERT_NE(fx, nullptr);
  auto* touch = fx->GetComponent<ClickParticle>();
  ASSERT_NE(touch, nullptr);
  EXPECT_TRUE(touch->ptc_click);
  EXPECT_NE(touch->sfx_touch, nullptr);
  for (size_t i = 0; i < 5; ++i) {
    SceneObject* bg = room->backgroundObject[i].Get();
    auto* sky = bg->GetComponentInChildren<StarLight>(true);
    ASSERT_NE(sky, nullptr) << i;
    EXPECT_FALSE(sky->stars.empty());
    for (auto& s : sky->stars) EXPECT_TRUE(s);
    for (auto& a : sky->shootingstars) {
      ASSERT_TRUE(a && a->controller);
      EXPECT_GE(a->controller->FindParameter("IsStart"), 0);
    }
    auto* moon = bg->GetComponentInChildren<ChangeMoon>(true);
    ASSERT_NE(moon, nullptr) << i;
    ASSERT_EQ(moon->list_moon.size(), 2u);
    EXPECT_TRUE(moon->list_moon[0] && moon->list_moon[1]);
  }
}

TEST_F(BuiltPlayScene, AnEveningFromTheFirstCountToSleepAndBackToTheLobby) {
  GameEnvironment::Instance().SetIsCount(true);
  Enter(2, PlayController::kBirdIndex);

  // The bird perches on its own spot in scenery 2.
  AnimationController* bird = room->Animal();
  ASSERT_NE(bird, nullptr);
  EXPECT_EQ(bird->Index(), PlayController::kBirdIndex);
  EXPECT_EQ(bird->GameObject()->Parent(), room->bird_pos.Get());
  EXPECT_TRUE(room->bird_pos->ActiveSelf());
  EXPECT_FALSE(room->animal_pos->ActiveSelf());
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(room->backgroundObject[i]->ActiveSelf(), i == 2) << i;
    EXPECT_EQ(room->frontObject[i]->ActiveSelf(), i == 2) << i;
  }

  // The first count, 0, about six seconds after the five-second opening.
  Ref<UiImage> first = room->countCtrl->count[0];
  const double start = Now() - 1.0 / kFps;
  Until([&] { return Shown(first); }, 15);
  EXPECT_NEAR(Now() - start, 11.0, 0.15);
  EXPECT_EQ(SpriteOf(first), "num_glow_00");
  Seconds(1);
  EXPECT_GT(first->GetColor().a, 0.9f) << "faded in";
  const float lit = room->spotlight->GameObject()->GetComponent<UiImage>()->GetColor().a;
  EXPECT_NEAR(lit, 0.8f, 0.01f);
  // An untouched window paces the room below the full rate, and lower once the animal sleeps.
  EXPECT_EQ(t->CalmFrameRate(), PlayController::kRoomFrameRate);

  // Sleepy after forty seconds more, then asleep.
  Until([&] { return bird->CurrentState() == State::SLEEPY; }, 45);
  EXPECT_NEAR(Now() - start, 51.0, 0.15);
  EXPECT_EQ(t->CalmFrameRate(), PlayController::kRoomFrameRate) << "sleepy, not yet asleep";
  Until([&] { return bird->CurrentState() == State::SLEEP; }, 20);
  EXPECT_EQ(bird->CurrentState(), State::SLEEP);
  Frames(1);
  EXPECT_EQ(t->CalmFrameRate(), PlayController::kAsleepFrameRate);

  // The room darkens as the evening goes on.
  const float early = room->night[0]->GetColor().a;
  Seconds(60);
  EXPECT_GT(room->night[0]->GetColor().a, early + 0.15f);
  EXPECT_GT(room->night[1]->GetColor().a, 0.1f);
  EXPECT_LT(room->spotlight->GameObject()->GetComponent<UiImage>()->GetColor().a, lit);

  // A double tap on the bird wakes it for a moment.
  const Vec2 at = ScreenOf("AnimalTap");
  Tap(at);
  Tap(at);
  EXPECT_EQ(bird->CurrentState(), State::AMOUNT);

  // In the sleeping room the menu button shows its sign across the screen; a tap there covers the room and
  // leaves.
  Tap(ScreenOf("MenuButton"));
  EXPECT_FALSE(room->IsLeaving());
  EXPECT_TRUE(room->IsMenuWaiting());
  Seconds(1);
  Tap(ScreenOf("MenuConfirm"));
  EXPECT_TRUE(room->IsLeaving());
  EXPECT_TRUE(room->black->GameObject()->ActiveSelf());
  Until([&] { return !loaded.empty() && loaded.back() == "Main"; }, 4);
  ASSERT_FALSE(loaded.empty());
  EXPECT_EQ(loaded.back(), "Main");
  EXPECT_EQ(t->CalmFrameRate(), 0) << "the lobby is paced at the full rate again";
}

// The black cover blocks taps while it hides the room and stops as soon as it is fully clear, long before
// the opening ends.
TEST_F(BuiltPlayScene, TheCoverTakesTouchesOnlyWhileItShows) {
  Enter(0, 3);
  Seconds(0.5);
  Tap(ScreenOf("MenuButton"));
  EXPECT_FALSE(room->IsLeaving()) << "covered: the tap lands on the cover";
  Until([&] { return room->black->GameObject()->GetComponent<UiImage>()->GetColor().a <= 0; }, 4);
  Frames(1);
  ASSERT_LT(Now(), 4.0) << "clear well before the opening ends";
  ASSERT_TRUE(room->black->GameObject()->ActiveSelf());
  Tap(ScreenOf("MenuButton"));
  EXPECT_TRUE(room->IsLeaving()) << "the room is seen, so it can be tapped";
}

// A touch leaves a small burst of sparkles right where the finger went, at every screen size.
TEST_F(BuiltPlayScene, ATouchSparklesWhereTheFingerWent) {
  for (Vec2 screen : {Vec2(1920, 1080), Vec2(2048, 1536)}) {
    Enter(0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y));
    Seconds(6);
    const Vec2 at(screen.x * 0.75f, screen.y * 0.4f);
    Tap(at);
    Frames(10);
    DrawList list;
    DrawCollector::Collect(*t, list);
    int sparkles = 0;
    for (const DrawQuad& q : list.Quads()) {
      if (!q.owner || q.owner->name != "TouchSparkle") continue;
      ++sparkles;
      const Vec2 mid = (q.screen[0] + q.screen[2]) * 0.5f;
      const float size = std::fabs(q.screen[2].x - q.screen[0].x);
      EXPECT_LT(std::hypot(mid.x - at.x, mid.y - at.y), screen.y * 0.15f);
      EXPECT_GT(size, screen.y * 0.008f) << "visible";
      EXPECT_LT(size, screen.y * 0.06f) << "small";
    }
    EXPECT_GT(sparkles, 0);
  }
}

// On the screens of today's phones and tablets every scenery stands whole on the bottom edge, its moon clear
// of the test banner, and the home button's sign, shown once the animal sleeps, lies across from the button.
TEST_F(BuiltPlayScene, EverySceneryIsWholeAndItsMoonClearOfTheBanner) {
  for (auto [w, h] : {std::pair{1920, 1080}, {2436, 1125}, {2400, 1080}, {2048, 1536}, {2732, 2048}}) {
    for (int variant = 0; variant < 5; ++variant) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " scenery " + std::to_string(variant));
      Enter(variant, 0, w, h);
      SceneObject* roomObject = t->Find("Room");
      const float f = Canvas::RootOf(roomObject)->ScaleFactor() * roomObject->LocalScale().y;
      const Vec2 scenery = ScreenOf(("Front" + std::to_string(variant)).c_str());
      EXPECT_GE(scenery.y - 0.5f * 1080 * f, -1.0f) << "the floor's furniture is cut by the bottom edge";
      SceneObject* moon = t->Find("Background" + std::to_string(variant))->FindChild("Moon")->FindChild("SleepyMoon");
      ASSERT_NE(moon, nullptr);
      const auto p = ScreenPointOfObject(moon);
      ASSERT_TRUE(p.has_value());
      const float top = p->y + 0.5f * moon->GetComponent<UiRect>()->GetSize().y * f;
      EXPECT_LT(top, AdOverlay::BannerRect(w, h, AdPosition::Top).y) << "the moon is under the banner";
      EXPECT_GT(top, h * 0.5f) << "the moon is in the sky";
    }
    const Vec2 menu = ScreenOf("MenuButton");
    const Vec2 sign = ScreenOf("MenuConfirm");
    EXPECT_GT(sign.x - menu.x, w * 0.7f);
    EXPECT_NEAR(sign.y, menu.y, 1.0f);
  }
}

// The menu button, the counter and the animal stay on screen on every screen class.
TEST_F(BuiltPlayScene, LayoutKeepsTheRoomOnScreen) {
  struct Screen {
    int w, h;
  };
  for (Screen s : {Screen{1920, 1080}, Screen{2048, 1536}, Screen{2436, 1125}}) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    Enter(0, 0, s.w, s.h);
    Frames(1);
    for (const char* name : {"MenuButton", "Counter", "AnimalTap", "Spotlight"}) {
      const Vec2 p = ScreenOf(name);
      EXPECT_TRUE(p.x > 0 && p.x < s.w && p.y > 0 && p.y < s.h) << name << " at " << p.x << "," << p.y;
    }
    // The menu button sits in the top-left corner, clear of the edge and of the banner above.
    const Vec2 menu = ScreenOf("MenuButton");
    SceneObject* menuObject = t->Find("MenuButton");
    const float half = 0.5f * menuObject->GetComponent<UiRect>()->GetSize().y * menuObject->LocalScale().y *
                       Canvas::RootOf(menuObject)->ScaleFactor();
    EXPECT_LT(menu.x, s.w * 0.15f);
    EXPECT_GT(menu.x - half, 0.0f);
    EXPECT_GT(menu.y, s.h * 0.7f);
    EXPECT_LT(menu.y + half, AdOverlay::BannerRect(s.w, s.h, AdPosition::Top).y);
    // The counter stands above the animal.
    EXPECT_GT(ScreenOf("Counter").y, ScreenOf("AnimalTap").y + s.h * 0.25f);
    // The side furniture (lamp, books, plant) sits in the outer twentieth of the scenery's width: at most
    // 4 % of it may fall off either side. The room's darkening overlays still reach every edge.
    SceneObject* roomObject = t->Find("Room");
    const float f = Canvas::RootOf(roomObject)->ScaleFactor();
    const Vec3 roomScale = roomObject->LocalScale();
    const float sceneryHalf = 0.5f * 1920 * roomScale.x * f;
    const Vec2 scenery = ScreenOf("Front0");
    EXPECT_LE(std::max(0.0f, sceneryHalf - scenery.x), 0.08f * sceneryHalf) << "cut off on the left";
    EXPECT_LE(std::max(0.0f, scenery.x + sceneryHalf - s.w), 0.08f * sceneryHalf) << "cut off on the right";
    EXPECT_GE(scenery.y + 0.5f * 1080 * roomScale.y * f, s.h * 0.5f) << "the room fills the screen's lower half";
    EXPECT_LE(scenery.y - 0.5f * 1080 * roomScale.y * f, 1.0f) << "the floor reaches the bottom";
    for (const char* overlay : {"Night0", "Night1"}) {
      SceneObject* o = t->Find(overlay);
      const Vec2 size = o->GetComponent<UiRect>()->GetSize();
      const Vec2 c = ScreenOf(overlay);
      const float w = size.x * std::fabs(o->LocalScale().x) * roomScale.x * f;
      const float h = size.y * std::fabs(o->LocalScale().y) * roomScale.y * f;
      EXPECT_TRUE(c.x - w / 2 <= 0 && c.x + w / 2 >= s.w && c.y - h / 2 <= 0 && c.y + h / 2 >= s.h) << overlay;
    }
  }
}

}  // namespace
}  // namespace bt
