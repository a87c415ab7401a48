#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>

#include "platform/ads/AdOverlay.h"
#include "platform/ads/OfflineAdSdk.h"
#include "platform/draw/DrawCollector.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Schema.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiRect.h"
#include "support/TestEngine.h"

namespace bt {

class AdsTestClicks : public Behaviour {
  BT_COMPONENT(AdsTestClicks)
 public:
  int clicks = 0;
  void Clicked() { ++clicks; }
};
BT_REGISTER_COMPONENT(AdsTestClicks);
// Counts the back key where the game's panels look at it: every frame and at the end of the frame.
class AdsTestBackKey : public Behaviour {
  BT_COMPONENT(AdsTestBackKey)
 public:
  int seen = 0, seenLate = 0;
  void Start() override { StartTask(Late()); }
  void Update() override { seen += Engine::Get().GetInput().BackDown(); }
  FrameTask Late() {
    for (;;) {
      co_await EndOfFrame();
      seenLate += Engine::Get().GetInput().BackDown();
    }
  }
};

BT_REGISTER_COMPONENT(AdsTestBackKey);
// Reads the pointer as the lobby's wheel does: a press, then a release far enough away, is a drag.
class AdsTestDrags : public Behaviour {
  BT_COMPONENT(AdsTestDrags)
 public:
  int drags = 0, downs = 0, held = 0;
  void Update() override {
    const Input& in = Engine::Get().GetInput();
    held += in.PointerHeld();
    if (in.PointerDown()) {
      ++downs;
      from_ = in.PointerPosition().x;
      pressed_ = true;
    } else if (in.PointerUp()) {
      if (pressed_ && std::abs(in.PointerPosition().x - from_) > 100) ++drags;
      pressed_ = false;
    }
  }

 private:
  float from_ = 0;
  bool pressed_ = false;
};
BT_REGISTER_COMPONENT(AdsTestDrags);
void AdsTestDrags::Describe(Schema<AdsTestDrags>&) {}
void AdsTestBackKey::Describe(Schema<AdsTestBackKey>&) {}
void AdsTestClicks::Describe(Schema<AdsTestClicks>& s) { s.Message("Clicked", &AdsTestClicks::Clicked); }

namespace {

void Tap(test::TestEngine& t, Vec2 at) {
  t->GetInput().Queue(Input::EventKind::Down, at);
  t.Frames(1);
  t->GetInput().Queue(Input::EventKind::Up, at);
  t.Frames(1);
}

// The offline SDK on the game's clock, with the overlay that shows its ads and takes taps on them.
std::shared_ptr<OfflineAdSdk> InstallOverlay(test::TestEngine& t, bool overlayFirst = false) {
  OfflineAdSdk::Options o;
  o.manualClock = true;
  auto sdk = std::make_shared<OfflineAdSdk>(o);
  AdSdk::SetInstance(sdk);
  if (overlayFirst) AdOverlay::Install(*t);
  UiInput::Install(*t);
  if (!overlayFirst) AdOverlay::Install(*t);
  return sdk;
}

// The whole round as the game sees it: the overlay gives the SDK its time, shows the loaded interstitial over
// the game's own canvas so that its buttons take no tap, and its close button sends closed.
TEST(AdsOverlay, InterstitialCoversTheGameUntilItsCloseButtonIsTapped) {
  // The overlay is installed before or after the UI: its layer runs first either way.
  for (bool overlayFirst : {false, true}) {
    SCOPED_TRACE(overlayFirst ? "overlay installed first" : "UI installed first");
    test::TestEngine t;
    auto sdk = InstallOverlay(t, overlayFirst);

    // A full-screen button of the game's own.
    SceneObject* canvasObj = t->CreateObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<UiRect>();
    SceneObject* btn = t->CreateObject("btn", canvasObj);
    btn->AddComponent<UiRect>()->SetSize({1920, 1080});
    btn->AddComponent<UiImage>();
    auto* clicks = t->CreateObject("receiver")->AddComponent<AdsTestClicks>();
    auto* b = btn->AddComponent<Button>();
    b->target = clicks->GameObject();
    b->message = "Clicked";

    std::atomic<int> opened{0}, closed{0};
    auto ad = sdk->CreateInterstitial("unit-i");
    ad->OnAdOpening += [&opened](const AdEventArgs&) { ++opened; };
    ad->OnAdClosed += [&closed](const AdEventArgs&) { ++closed; };
    ad->LoadAd(AdRequest::Builder().Build());
    auto banner = sdk->CreateBanner("unit-b", AdSize::SmartBanner, AdPosition::Top);
    banner->LoadAd(AdRequest::Builder().Build());
    t.Seconds(1.02);  // the overlay's frame time is the SDK's clock
    ASSERT_TRUE(ad->IsLoaded());
    Tap(t, {960, 540});
    EXPECT_EQ(clicks->clicks, 1);

    ad->Show();
    t.Frames(1);
    EXPECT_EQ(opened.load(), 1);
    DrawList list;
    DrawCollector::Collect(*t, list);
    int overlayQuads = 0;
    for (auto& q : list.Quads()) overlayQuads += q.owner && q.owner->name == "AdOverlay";
    EXPECT_GT(overlayQuads, 10);
    ASSERT_FALSE(list.Order().empty());
    EXPECT_EQ(list.Quads()[list.Order().back()].owner->name, "AdOverlay") << "drawn over everything";

    Tap(t, {960, 540});
    EXPECT_EQ(clicks->clicks, 1) << "the ad takes the tap";
    EXPECT_EQ(closed.load(), 0);
    const AdOverlay::Rect close = AdOverlay::CloseButtonRect(t->ScreenWidth(), t->ScreenHeight());
    Tap(t, {close.x + close.w / 2, close.y + close.h / 2});
    EXPECT_EQ(closed.load(), 1);
    EXPECT_EQ(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::None);
    EXPECT_TRUE(sdk->GetDisplay().banner);
    Tap(t, {960, 540});
    EXPECT_EQ(clicks->clicks, 2);
    AdSdk::SetInstance(nullptr);
  }
}

// A banner fades in over a little over half a second, taking touches from the start, so its light never
// comes in one frame; hidden, it fades out over a second and takes no touches while it fades; shown again, it
// fades in again.
TEST(AdsOverlay, ABannerFadesInAndOutAndTakesTouchesOnlyWhileShown) {
  test::TestEngine t;
  auto sdk = InstallOverlay(t);
  auto banner = sdk->CreateBanner("unit-b", AdSize::SmartBanner, AdPosition::Top);
  // The banner's yellow ground: its alpha and whether it takes touches, or -1 when it is not drawn.
  auto ground = [&](bool* touch = nullptr) {
    DrawList list;
    DrawCollector::Collect(*t, list);
    for (auto& q : list.Quads())
      if (q.owner && q.owner->name == "AdOverlay" && q.color.r == 1.0f && q.color.b < 0.2f) {
        if (touch) *touch = q.raycastTarget;
        return q.color.a;
      }
    return -1.0f;
  };
  bool touch = false;
  // From its first drawn frame to full: the frames it takes and the largest step between two.
  auto fadeIn = [&](const char* when) {
    SCOPED_TRACE(when);
    int frames = 0;
    float last = 0, largestRise = 0;
    for (int f = 0; f < 240 && last < 1.0f; ++f) {
      t.Frames(1);
      const float a = ground(&touch);
      if (a < 0) continue;
      EXPECT_TRUE(touch) << "frame " << frames;
      largestRise = std::max(largestRise, a - last);
      last = a;
      ++frames;
    }
    EXPECT_EQ(last, 1.0f);
    EXPECT_NEAR(frames / 60.0, AdOverlay::kBannerFadeInSeconds, 3 / 60.0);
    EXPECT_LE(largestRise, 1.5f / (60 * AdOverlay::kBannerFadeInSeconds));
  };
  banner->LoadAd(AdRequest::Builder().Build());
  fadeIn("loaded");
  t.Seconds(0.5);
  ASSERT_EQ(ground(&touch), 1.0f);

  banner->Hide();
  float last = 1, largestDrop = 0;
  int frames = 0;
  for (; frames < 120; ++frames) {
    t.Frames(1);
    const float a = ground(&touch);
    if (a < 0) break;
    EXPECT_FALSE(touch) << "frame " << frames;
    largestDrop = std::max(largestDrop, last - a);
    last = a;
  }
  EXPECT_NEAR(frames / 60.0, AdOverlay::kBannerFadeSeconds, 3 / 60.0);
  EXPECT_LE(largestDrop, 1.5f / (60 * AdOverlay::kBannerFadeSeconds));

  banner->Show();
  fadeIn("shown again");
  AdSdk::SetInstance(nullptr);
}

// The close button is big enough for a child's finger on every screen shape, and inside the screen.
TEST(AdsOverlay, CloseButtonIsAtLeastTwelvePercentOfTheShortSide) {
  const struct { int w, h; } rows[] = {{1920, 1080}, {1080, 1920}, {2048, 1536}, {2436, 1125}, {1280, 720}, {320, 240}};
  for (auto r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    const AdOverlay::Rect close = AdOverlay::CloseButtonRect(r.w, r.h);
    const float shortSide = static_cast<float>(std::min(r.w, r.h));
    EXPECT_GE(close.w, 0.12f * shortSide);
    EXPECT_GE(close.h, 0.12f * shortSide);
    EXPECT_GE(close.x, 0);
    EXPECT_GE(close.y, 0);
    EXPECT_LE(close.x + close.w, r.w);
    EXPECT_LE(close.y + close.h, r.h);
  }
}

// In the game's frames: a tap anywhere on the ad but its close button opens nothing and leaves nothing,
// and the ad goes by itself after five seconds.
TEST(AdsOverlay, InterstitialTapsLeadNowhereAndItClosesByItself) {
  test::TestEngine t;
  auto sdk = InstallOverlay(t);
  std::atomic<int> left{0}, closed{0};
  auto ad = sdk->CreateInterstitial("unit-i");
  ad->OnAdLeavingApplication += [&left](const AdEventArgs&) { ++left; };
  ad->OnAdClosed += [&closed](const AdEventArgs&) { ++closed; };
  ad->LoadAd(AdRequest::Builder().Build());
  t.Seconds(1.02);
  ad->Show();
  t.Frames(1);
  for (Vec2 at : {Vec2{960, 540}, Vec2{10, 10}, Vec2{1900, 20}}) Tap(t, at);
  EXPECT_EQ(left.load(), 0);
  EXPECT_EQ(closed.load(), 0);
  t.Seconds(4.8);
  EXPECT_EQ(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::Interstitial);
  t.Seconds(0.2);
  EXPECT_EQ(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::None);
  EXPECT_EQ(closed.load(), 1);
  AdSdk::SetInstance(nullptr);
}

// The back key closes an interstitial, and nothing under the ad sees that press; the next one reaches the game.
TEST(AdsOverlay, BackKeyClosesTheInterstitialAndReachesNothingUnderIt) {
  test::TestEngine t;
  auto sdk = InstallOverlay(t);
  auto* game = t->CreateObject("game")->AddComponent<AdsTestBackKey>();
  std::atomic<int> closed{0};
  auto ad = sdk->CreateInterstitial("unit-i");
  ad->OnAdClosed += [&closed](const AdEventArgs&) { ++closed; };
  ad->LoadAd(AdRequest::Builder().Build());
  t.Seconds(1.02);
  ASSERT_TRUE(ad->IsLoaded());
  ad->Show();
  t.Frames(1);
  ASSERT_EQ(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::Interstitial);

  t->GetInput().Queue(Input::EventKind::Back);
  t.Frames(2);
  EXPECT_EQ(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::None);
  EXPECT_EQ(closed.load(), 1);
  EXPECT_EQ(game->seen, 0);
  EXPECT_EQ(game->seenLate, 0);

  t->GetInput().Queue(Input::EventKind::Back);
  t.Frames(1);
  EXPECT_EQ(game->seen, 1) << "with the ad gone the game has the key again";
  EXPECT_EQ(game->seenLate, 1);
  AdSdk::SetInstance(nullptr);
}

// No press, hold or release under a full-screen ad reaches the game: not a drag made on the ad, not the rest
// of a gesture that began on it after it is gone, not the release of a drag the ad opened over.
TEST(AdsOverlay, NoDragActsUnderAFullScreenAd) {
  using Kind = Input::EventKind;
  struct Row {
    const char* what;
    bool video;
    // Runs the gesture with `show` opening the ad and `close` tapping its close button's spot.
    std::function<void(test::TestEngine&, const std::function<void()>& show, Vec2 close)> gesture;
    int downs;  // presses the game should still see
  };
  const auto press = [](test::TestEngine& t, Kind k, Vec2 at) {
    t->GetInput().Queue(k, at);
    t.Frames(1);
  };
  const Row rows[] = {
      {"a 600 px drag on an interstitial", false,
       [&](test::TestEngine& t, auto& show, Vec2) {
         show();
         press(t, Kind::Down, {1200, 600});
         for (float x = 1100; x >= 600; x -= 100) press(t, Kind::Move, {x, 600});
         press(t, Kind::Up, {600, 600});
       },
       0},
      {"a 600 px drag on a rewarded video", true,
       [&](test::TestEngine& t, auto& show, Vec2) {
         show();
         press(t, Kind::Down, {1200, 600});
         press(t, Kind::Move, {900, 600});
         press(t, Kind::Up, {600, 600});
       },
       0},
      {"a press on the close button dragged off after the ad closed", false,
       [&](test::TestEngine& t, auto& show, Vec2 close) {
         show();
         press(t, Kind::Down, close);
         press(t, Kind::Move, {close.x - 700, close.y});
         press(t, Kind::Up, {close.x - 700, close.y});
       },
       0},
      {"a drag the ad opened over", false,
       [&](test::TestEngine& t, auto& show, Vec2) {
         press(t, Kind::Down, {1200, 600});
         show();
         press(t, Kind::Move, {900, 600});
         press(t, Kind::Up, {600, 600});
       },
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TestEngine t;
    auto sdk = InstallOverlay(t);
    auto* game = t->CreateObject("game")->AddComponent<AdsTestDrags>();
    auto ad = sdk->CreateInterstitial("unit-i");
    ad->LoadAd(AdRequest::Builder().Build());
    RewardBasedVideoAd& video = sdk->RewardBasedVideo();
    video.LoadAd(AdRequest::Builder().Build(), "unit-r");
    t.Seconds(1.02);
    ASSERT_TRUE(ad->IsLoaded());
    ASSERT_TRUE(video.IsLoaded());
    const auto show = [&] {
      if (row.video) video.Show();
      else ad->Show();
      t.Frames(1);
      ASSERT_NE(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::None);
    };
    const AdOverlay::Rect r = AdOverlay::CloseButtonRect(t->ScreenWidth(), t->ScreenHeight());
    row.gesture(t, show, {r.x + r.w / 2, r.y + r.h / 2});
    t.Frames(2);
    EXPECT_EQ(game->drags, 0);
    EXPECT_EQ(game->downs, row.downs);
    // With the ad gone the game has the pointer again.
    if (sdk->GetDisplay().fullScreen != OfflineAdSdk::FullScreen::None) {
      Tap(t, {r.x + r.w / 2, r.y + r.h / 2});
      t.Frames(1);
    }
    ASSERT_EQ(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::None);
    press(t, Kind::Down, {1200, 600});
    press(t, Kind::Up, {600, 600});
    EXPECT_EQ(game->drags, 1);
    AdSdk::SetInstance(nullptr);
  }
}

}  // namespace
}  // namespace bt
