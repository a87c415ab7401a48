/*
 * Drives an AdmobController through an AdSdk whose events arrive on another thread than the one
 * running the game's frames. One test hammers the controller from a raw thread through FakeAdSdk
 * and counts log lines to show that no event is lost or doubled; the other runs OfflineAdSdk
 * through load, show, close and reload on a manual clock. In both, the ids are configured and the
 * SDK instance installed before the controller exists, and the instance is cleared only after the
 * engine's block has ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "ads/AdmobController.h"
#include "ads/FakeAdSdk.h"
#include "platform/ads/OfflineAdSdk.h"
#include "platform/engine/Config.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::FakeAdSdk;
using test::TestEngine;

// Has to run before initAdmob. The three unit ids differ in their last digit, which lets the
// second test tell the load lines of banner, interstitial and rewarded video apart.
void ConfigureIds() {
  Config::Instance().Set("ads.appId", "ca-app-pub-0000000000000000~0000000000");
  Config::Instance().Set("ads.bannerId", "ca-app-pub-0000000000000000/0000000001");
  Config::Instance().Set("ads.interstitialId", "ca-app-pub-0000000000000000/0000000002");
  Config::Instance().Set("ads.rewardedId", "ca-app-pub-0000000000000000/0000000003");
}

// Compares whole lines, so a line with extra text around the wanted words is not counted.
size_t Count(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}

// The SDK's thread raises events while the game runs frames and uses the controller.
TEST(AdmobControllerThread, EventsFromTheSdkThreadWhileTheGameRuns) {
  ConfigureIds();
  auto sdk = std::make_shared<FakeAdSdk>();
  AdSdk::SetInstance(sdk);
  {
    TestEngine t;
    SceneObject* o = t->CreateObject("Admob");
    o->tag = "admob";
    auto* ads = o->AddComponent<AdmobController>();
    ads->initAdmob();

    constexpr int kRounds = 300;
    std::atomic<bool> go{false};
    std::thread sdkThread([&] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        auto banner = sdk->Banner();
        banner->OnAdLoaded.Raise({});
        banner->OnAdFailedToLoad.Raise({"No fill"});
        // The pointer is used unchecked: initAdmob must already have asked an interstitial to load
        // before this thread is let go. The same goes for the banner above.
        auto ad = sdk->LastRequestedInterstitial();
        ad->Loaded();
        ad->OnAdClosed.Raise({});
        sdk->rewarded.OnAdRewarded.Raise({"Reward", 1.0});
        sdk->rewarded.OnAdClosed.Raise({});
      }
    });
    // Holding the thread back until here makes its events overlap the frame loop instead of
    // running out during setup.
    go = true;
    for (int f = 0; f < kRounds; ++f) {
      // Close and reopen alternate with a frame that leaves the banner alone. The last round is f
      // = 299, and 299 % 3 is 2, so the banner ends open after the reopening at f = 298.
      if (f % 3 == 0) ads->CloseBanner();
      if (f % 3 == 1) ads->OpenBanner();
      ads->OpenFull();
      ads->OpenReward();
      (void)ads->isBanner.load();
      t.Frames(1);
    }
    // Joined before the last frame and the counts: from here on no event can be raised, so the log
    // has its final content once that frame has run.
    sdkThread.join();
    t.Frames(1);

    EXPECT_EQ(Count(t.log, "HandleBannerLoaded event received"), static_cast<size_t>(kRounds));
    EXPECT_EQ(Count(t.log, "HandleFailedToReceiveBanner event received with message: No fill"),
              static_cast<size_t>(kRounds));
    EXPECT_EQ(Count(t.log, "HandleAdClosed event received"), static_cast<size_t>(kRounds));
    EXPECT_EQ(Count(t.log, "HandleRewardBasedVideoRewarded event received for 1 Reward"), static_cast<size_t>(kRounds));
    EXPECT_EQ(Count(t.log, "HandleRewardBasedVideoClosed event received"), static_cast<size_t>(kRounds));
    // Some hundred closings and reopenings later there is still just the first banner, so
    // reopening reuses it.
    EXPECT_EQ(sdk->BannerCount(), 1u);
    ads->CloseBanner();
    EXPECT_FALSE(ads->isBanner);
    // Every close asked for a reload; they all land in one request on the main thread.
    const size_t before = sdk->InterstitialCount();
    // Two idle frames create no further interstitial, so no reload is left over from the 300
    // closes.
    t.Frames(2);
    EXPECT_EQ(sdk->InterstitialCount(), before);
  }
  AdSdk::SetInstance(nullptr);
}

// The SDK we ship, on its own worker thread with the game's clock: load, show, close, reload.
TEST(AdmobControllerThread, FullCycleWithTheOfflineSdk) {
  ConfigureIds();
  OfflineAdSdk::Options options;
  // One second matches the Tick(1.0) calls below, each of which carries the pending loads to their
  // end.
  options.loadDelaySeconds = 1;
  options.fillRate = 1;
  options.manualClock = true;
  auto sdk = std::make_shared<OfflineAdSdk>(options);
  AdSdk::SetInstance(sdk);
  {
    TestEngine t;
    SceneObject* o = t->CreateObject("Admob");
    o->tag = "admob";
    auto* ads = o->AddComponent<AdmobController>();
    ads->initAdmob();
    EXPECT_TRUE(sdk->Initialized());
    EXPECT_TRUE(sdk->Muted());

    sdk->Tick(1.0);  // every load completes on the worker
    EXPECT_TRUE(sdk->GetDisplay().banner) << "shown on its loaded report";
    EXPECT_TRUE(ads->isBanner);

    ads->OpenFull();
    // A tick of zero seconds lets the SDK handle the show request without moving its clock.
    sdk->Tick(0);
    EXPECT_EQ(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::Interstitial);
    sdk->CloseFullScreen();
    sdk->Tick(0);
    EXPECT_EQ(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::None);

    t.Frames(1);                                             // the reload asked for by the close
    sdk->Tick(1.0);                                          // and its load
    t.Seconds(AdmobController::kInterstitialGapSeconds, 1);  // past the gap between two interstitials
    ads->OpenFull();
    sdk->Tick(0);
    EXPECT_EQ(sdk->GetDisplay().fullScreen, OfflineAdSdk::FullScreen::Interstitial) << "the fresh one shows";
    sdk->CloseFullScreen();
    sdk->Tick(0);
    AdSdk::Shutdown();

    EXPECT_EQ(Count(t.log, "HandleRewardBasedVideoLoaded event received"), 1u);
    EXPECT_EQ(Count(t.log, "HandleBannerLoaded event received"), 1u);
    EXPECT_EQ(Count(t.log, "HandleAdLoaded event received"), 2u);
    EXPECT_EQ(Count(t.log, "HandleAdOpened event received"), 2u);
    EXPECT_EQ(Count(t.log, "HandleAdClosed event received"), 2u);
    // Each load's line says whom the request is for.
    const std::string forChildren = " (child-directed, rating G)";
    EXPECT_EQ(Count(t.log, "ad: load ca-app-pub-0000000000000000/0000000001" + forChildren), 1u);
    // Two loads: the one from initAdmob and the reload after the first close. The second close is
    // followed by no frame before the counts are read, so its reload does not show up here.
    EXPECT_EQ(Count(t.log, "ad: load ca-app-pub-0000000000000000/0000000002" + forChildren), 2u);
    EXPECT_EQ(Count(t.log, "ad: load ca-app-pub-0000000000000000/0000000003" + forChildren), 1u);
  }
  AdSdk::SetInstance(nullptr);
}

}  // namespace
}  // namespace bt
