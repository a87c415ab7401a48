#include <gtest/gtest.h>

#include <atomic>

#include "platform/ads/AdOverlay.h"
#include "platform/draw/DrawCollector.h"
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
void AdsTestBackKey::Describe(Schema<AdsTestBackKey>&) {}
void AdsTestClicks::Describe(Schema<AdsTestClicks>& s) { s.Message("Clicked", &AdsTestClicks::Clicked); }

namespace {

void Tap(test::TestEngine& t, Vec2 at) {
  t->GetInput().Queue(Input::EventKind::Down, at);
  t.Frames(1);
  t->GetInput().Queue(Input::EventKind::Up, at);
  t.Frames(1);
}

// The whole round as the game sees it: the overlay gives the SDK its time, shows the loaded interstitial over
// the game's own canvas so that its buttons take no tap, and its close button sends closed.
TEST(AdsOverlay, InterstitialCoversTheGameUntilItsCloseButtonIsTapped) {
  test::TestEngine t;
  OfflineAdSdk::Options o;
  o.manualClock = true;
  auto sdk = std::make_shared<OfflineAdSdk>(o);
  AdSdk::SetInstance(sdk);
  UiInput::Install(*t);
  AdOverlay::Install(*t);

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

// The back key closes an interstitial, and nothing under the ad sees that press; the next one reaches the game.
TEST(AdsOverlay, BackKeyClosesTheInterstitialAndReachesNothingUnderIt) {
  test::TestEngine t;
  OfflineAdSdk::Options o;
  o.manualClock = true;
  auto sdk = std::make_shared<OfflineAdSdk>(o);
  AdSdk::SetInstance(sdk);
  UiInput::Install(*t);
  AdOverlay::Install(*t);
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

}  // namespace
}  // namespace bt
