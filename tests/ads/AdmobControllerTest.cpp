/*
 * Drives the ad controller against a fake SDK inside a test engine, then reads the fake's counters
 * and the engine's log. The fixture installs the fake, creates the controller and leaves the call
 * to initAdmob to each test, because requests before it are ignored. SDK events are raised through
 * OnSdkThread: log lines and the showing of the banner are expected as soon as it returns, while a
 * reload after a close is expected only once a frame has run. Tests therefore run frames before
 * they count reloads, including those that must not happen.
 */
#include "ads/AdmobController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ads/FakeAdSdk.h"
#include "platform/engine/Config.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::FakeAdSdk;
using test::OnSdkThread;
using test::TestEngine;

// Application identifiers have a tilde before the last group, ad units a slash. The units differ
// in their last digit, so a mix-up between kinds of ad fails a comparison.
constexpr const char* kAppId = "ca-app-pub-0000000000000000~0000000000";
constexpr const char* kBannerId = "ca-app-pub-0000000000000000/0000000001";
constexpr const char* kFullId = "ca-app-pub-0000000000000000/0000000002";
constexpr const char* kRewardId = "ca-app-pub-0000000000000000/0000000003";

// The lobby's way of making the controller, over a fake SDK installed for the test.
class AdmobTest : public ::testing::Test {
 protected:
  AdmobTest() {
    // The members are built before this body runs, so these values replace the identifiers that
    // TestEngine sets.
    Config::Instance().Set("ads.appId", kAppId);
    Config::Instance().Set("ads.bannerId", kBannerId);
    Config::Instance().Set("ads.interstitialId", kFullId);
    Config::Instance().Set("ads.rewardedId", kRewardId);
    AdSdk::SetInstance(sdk);
    SceneObject* o = t->CreateObject("Admob");
    // PlayController finds the controller by this tag when it leaves the room and wants a
    // full-screen ad.
    o->tag = "admob";
    ads = o->AddComponent<AdmobController>();
  }
  // The engine goes first, so the controller is torn down while the fake is still installed.
  // Clearing the instance then keeps this fake out of the next test.
  ~AdmobTest() override {
    t.engine.reset();
    AdSdk::SetInstance(nullptr);
  }
  // Matches whole lines only; a line with changing numbers in it needs a prefix search instead.
  size_t Count(const std::string& line) const {
    return static_cast<size_t>(std::count(t.log.begin(), t.log.end(), line));
  }

  // Declared before the engine, so it outlives the engine even if the order in the destructor
  // changes.
  std::shared_ptr<FakeAdSdk> sdk = std::make_shared<FakeAdSdk>();
  TestEngine t;
  // Belongs to its scene object: a test that destroys the object must not use this pointer
  // afterwards.
  AdmobController* ads = nullptr;
};

// Calls before initAdmob are dropped, not queued: OpenBanner does not even record the wish in
// isBanner, and nothing is logged.
TEST_F(AdmobTest, NothingHappensBeforeInit) {
  ads->OpenFull();
  ads->RequestFull();
  ads->OpenBanner();
  ads->CloseBanner();
  ads->RequestReward();
  ads->OpenReward();
  t.Frames(2);
  EXPECT_EQ(sdk->inits, 0);
  EXPECT_EQ(sdk->InterstitialCount(), 0u);
  EXPECT_EQ(sdk->BannerCount(), 0u);
  EXPECT_EQ(sdk->rewarded.loads, 0);
  EXPECT_FALSE(ads->isBanner);
  EXPECT_TRUE(t.log.empty());
}

TEST_F(AdmobTest, InitRequestsEveryKindOnceWithTheConfiguredIdentifiers) {
  ads->initAdmob();
  EXPECT_EQ(sdk->inits, 1);
  EXPECT_EQ(sdk->AppId(), kAppId);
  EXPECT_TRUE(sdk->muted);
  EXPECT_TRUE(sdk->pauseOnBackground);
  EXPECT_EQ(sdk->rewarded.loads, 1);
  EXPECT_EQ(sdk->rewarded.LastUnit(), kRewardId);
  ASSERT_EQ(sdk->BannerCount(), 1u);
  auto banner = sdk->Banner();
  EXPECT_EQ(banner->unit, kBannerId);
  EXPECT_EQ(banner->size, AdSize::SmartBanner);
  EXPECT_EQ(banner->position, AdPosition::Top);
  EXPECT_EQ(banner->loads, 1);
  // Every request is for children: child-directed, general-audience rating, nothing else.
  EXPECT_TRUE(banner->forChildren);
  EXPECT_TRUE(sdk->LastInterstitial()->forChildren);
  EXPECT_TRUE(sdk->rewarded.forChildren);
  ASSERT_EQ(sdk->InterstitialCount(), 1u);
  EXPECT_EQ(sdk->LastInterstitial()->unit, kFullId);
  EXPECT_EQ(sdk->LastInterstitial()->loads, 1);
  EXPECT_TRUE(ads->isBanner) << "meant to be on screen before it has loaded";
  // The whole log is compared, so this also proves that requesting the interstitial and the
  // rewarded video logs nothing.
  EXPECT_EQ(t.log, (std::vector<std::string>{"Init Admob", "Open Banner"}));

  // A second call changes nothing: no new init, banner, interstitial or subscription.
  ads->initAdmob();
  EXPECT_EQ(sdk->inits, 1);
  EXPECT_EQ(sdk->BannerCount(), 1u);
  EXPECT_EQ(sdk->InterstitialCount(), 1u);
  EXPECT_EQ(sdk->rewarded.loads, 1);
  // A doubled handler would log each close twice and could ask for two reloads.
  EXPECT_EQ(sdk->rewarded.OnAdClosed.HandlerCount(), 1u);
  EXPECT_EQ(banner->OnAdLoaded.HandlerCount(), 1u);
  EXPECT_EQ(t.log.size(), 2u);
}

TEST_F(AdmobTest, InterstitialShowsOnceLoadedAndIsRequestedAgainAfterClosing) {
  ads->initAdmob();
  auto first = sdk->LastInterstitial();

  // Still loading: nothing shown, the request starts over with a new interstitial.
  ads->OpenFull();
  EXPECT_EQ(first->shows, 0);
  EXPECT_TRUE(first->destroyed);
  ASSERT_EQ(sdk->InterstitialCount(), 2u);
  auto second = sdk->LastInterstitial();
  EXPECT_EQ(second->loads, 1);

  // Loaded() makes the ad ready to show and raises its load event, so this call and the one on the
  // third ad account for the two HandleAdLoaded lines counted at the end.
  OnSdkThread([&] { second->Loaded(); });
  ads->OpenFull();
  EXPECT_EQ(second->shows, 1);
  // Showing an ad does not request its successor; closing it does.
  EXPECT_EQ(sdk->InterstitialCount(), 2u);

  OnSdkThread([&] {
    second->OnAdOpening.Raise({});
    second->OnAdClosed.Raise({});
  });
  // The reload is the main thread's: it happens in the next frame.
  t.Frames(1);
  ASSERT_EQ(sdk->InterstitialCount(), 3u);
  auto third = sdk->LastInterstitial();
  EXPECT_TRUE(second->destroyed);
  EXPECT_EQ(third->loads, 1);
  t.Frames(3);
  EXPECT_EQ(sdk->InterstitialCount(), 3u) << "one close, one reload";

  OnSdkThread([&] { third->Loaded(); });
  // The second ad was shown a moment ago, so without this wait the third would be held back.
  t.Seconds(AdmobController::kInterstitialGapSeconds, 1);
  ads->OpenFull();
  EXPECT_EQ(third->shows, 1);
  EXPECT_EQ(Count("HandleAdLoaded event received"), 2u);
  EXPECT_EQ(Count("HandleAdOpened event received"), 1u);
  EXPECT_EQ(Count("HandleAdClosed event received"), 1u);
}

// A child leaving the bedtime room over and over meets one interstitial in three minutes at most.
TEST_F(AdmobTest, InterstitialsAreAtLeastThreeMinutesApart) {
  ads->initAdmob();
  auto first = sdk->LastInterstitial();
  OnSdkThread([&] { first->Loaded(); });
  ads->OpenFull();
  EXPECT_EQ(first->shows, 1);
  OnSdkThread([&] { first->OnAdClosed.Raise({}); });
  t.Frames(1);
  auto second = sdk->LastInterstitial();
  ASSERT_NE(second, first);
  OnSdkThread([&] { second->Loaded(); });

  // With a gap of 180 s this stops at 178 s, just inside it. The ad is loaded, so only the gap can
  // keep it from showing.
  t.Seconds(AdmobController::kInterstitialGapSeconds - 2, 1);
  ads->OpenFull();
  EXPECT_EQ(second->shows, 0);
  EXPECT_FALSE(second->destroyed) << "kept for later";
  EXPECT_EQ(std::count_if(t.log.begin(), t.log.end(),
                          [](const std::string& l) { return l.starts_with("Interstitial held back"); }),
            1);
  EXPECT_TRUE(t.Logged("Interstitial held back: one was shown 178 s ago (at most one in 180 s)"));
  // 178 + 2 reaches the 180 s, and the ad that was held back is shown without another request.
  t.Seconds(2, 1);
  ads->OpenFull();
  EXPECT_EQ(second->shows, 1);
}

// An identifier not of the SDK's form turns off that ad alone, with one line; a bad application
// identifier turns off every ad.
TEST(AdmobIdentifiers, AMalformedIdentifierTurnsItsAdOff) {
  // Each row spoils one identifier; the flags tell which kinds of ad must still be requested. The
  // well-formed pattern is 16 digits, a separator and 10 digits, so the row ending in "o3" has the
  // right length and fails only for its letter.
  const struct {
    const char* key;
    const char* value;
    bool banner, interstitial, rewarded;
  } rows[] = {
      {"ads.bannerId", "ca-app-pub-0000000000000000~0000000001", false, true, true},       // an app's form
      {"ads.interstitialId", "ca-app-pub-000000000000000/0000000002", true, false, true},  // 15 digits
      {"ads.rewardedId", "", true, true, false},
      {"ads.rewardedId", "ca-app-pub-0000000000000000/00000000o3", true, true, false},
      {"ads.appId", "ca-app-pub-0000000000000000/0000000000", false, false, false},
      {"ads.appId", "ca-app-pub-0000000000000000~00000000000", false, false, false},  // 11 digits
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " = " + r.value);
    auto sdk = std::make_shared<FakeAdSdk>();
    AdSdk::SetInstance(sdk);
    {
      // The inner scope ends the engine, and the controller with it, before the fake is
      // uninstalled below.
      TestEngine t;  // sets well-formed identifiers
      // Has to follow the engine's construction, which would overwrite the spoiled value with a
      // good one.
      Config::Instance().Set(r.key, r.value);
      auto* ads = t->CreateObject("Admob")->AddComponent<AdmobController>();
      ads->initAdmob();
      // Opening an ad that is not loaded normally requests it again, so these two calls also prove
      // that a kind turned off stays off. For the other kinds they add requests, hence the checks
      // for more than zero below.
      ads->OpenFull();
      ads->OpenReward();
      EXPECT_EQ(sdk->BannerCount(), r.banner ? 1u : 0u);
      EXPECT_EQ(sdk->InterstitialCount() > 0, r.interstitial);
      EXPECT_EQ(sdk->rewarded.loads > 0, r.rewarded);
      // A bad application identifier stops the SDK from being initialised at all; a bad ad unit
      // does not.
      EXPECT_EQ(sdk->inits, std::string(r.key) == "ads.appId" ? 0 : 1);
      // Looks for the line that quotes the rejected value. It must appear once, although the ad
      // was asked for again after initialisation.
      const auto off = std::count_if(t.log.begin(), t.log.end(), [&](const std::string& l) {
        return l.starts_with("Ads: ") && l.find(std::string("\"") + r.value + "\"") != std::string::npos;
      });
      EXPECT_EQ(off, 1);
    }
    AdSdk::SetInstance(nullptr);
  }
  // The configuration outlives each engine, and the last row left a bad application identifier in
  // it. Building one more engine puts good identifiers back for later tests.
  TestEngine restore;
}

TEST_F(AdmobTest, FailedInterstitialIsOnlyLoggedUntilTheNextOpenFull) {
  ads->initAdmob();
  auto first = sdk->LastInterstitial();
  OnSdkThread([&] { first->OnAdFailedToLoad.Raise({"No fill"}); });
  t.Frames(3);
  EXPECT_EQ(sdk->InterstitialCount(), 1u) << "no retry at the failure";
  EXPECT_EQ(Count("HandleFailedToReceiveAd event received with message: No fill"), 1u);
  // The failed ad is still held here; OpenFull finds it not loaded and replaces it, taking the
  // count from 1 to 2.
  ads->OpenFull();
  EXPECT_EQ(first->shows, 0);
  EXPECT_EQ(sdk->InterstitialCount(), 2u);
}

TEST_F(AdmobTest, BannerShowsWheneverItReportsLoaded) {
  ads->initAdmob();
  auto banner = sdk->Banner();
  OnSdkThread([&] { banner->OnAdFailedToLoad.Raise({"Network error"}); });
  EXPECT_TRUE(ads->isBanner) << "a failure leaves the intent";
  EXPECT_EQ(banner->loads, 1) << "the banner is not requested again";

  // No frame is run before the check: the load handler itself shows the banner.
  OnSdkThread([&] { banner->OnAdLoaded.Raise({}); });
  EXPECT_EQ(banner->shows, 1);
  ads->CloseBanner();
  EXPECT_EQ(banner->hides, 1);
  EXPECT_FALSE(ads->isBanner);

  OnSdkThread([&] { banner->OnAdLoaded.Raise({}); });
  EXPECT_EQ(banner->shows, 2) << "a later load shows it again";
  EXPECT_TRUE(ads->isBanner);

  ads->CloseBanner();
  // Reopening shows the banner already held. It logs nothing either: the one "Open Banner" line
  // below comes from initialisation.
  ads->OpenBanner();
  EXPECT_EQ(banner->shows, 3);
  EXPECT_TRUE(ads->isBanner);
  EXPECT_EQ(t.log,
            (std::vector<std::string>{"Init Admob", "Open Banner",
                                      "HandleFailedToReceiveBanner event received with message: Network error",
                                      "HandleBannerLoaded event received", "HandleBannerLoaded event received"}));
}

TEST_F(AdmobTest, RewardedVideoCycleAndItsLogLines) {
  ads->initAdmob();
  test::FakeRewarded& video = sdk->rewarded;
  ads->OpenReward();
  EXPECT_EQ(video.shows, 0);
  // One load from initialisation and one from OpenReward make 2.
  EXPECT_EQ(video.loads, 2) << "not loaded: requested again";

  // Each row: what the SDK raises, the line it logs.
  struct Row {
    std::function<void()> raise;
    std::string line;
  };
  const Row rows[] = {
      {[&] { video.OnAdFailedToLoad.Raise({"Timeout"}); },
       "HandleRewardBasedVideoFailedToLoad event received with message: Timeout"},
      {[&] {
         // The fake keeps readiness apart from the event. Without this flag the later OpenReward
         // would request another video instead of showing this one.
         video.loaded = true;
         video.OnAdLoaded.Raise({});
       },
       "HandleRewardBasedVideoLoaded event received"},
      {[&] { video.OnAdOpening.Raise({}); }, "HandleRewardBasedVideoOpened event received"},
      {[&] { video.OnAdStarted.Raise({}); }, "HandleRewardBasedVideoStarted event received"},
      {[&] {
         video.OnAdRewarded.Raise({"coins", 10});
       },
       "HandleRewardBasedVideoRewarded event received for 10 coins"},
      {[&] {
         // The amount is logged before the type and with only the decimals it needs: 10, 0.5 and
         // 2.25.
         video.OnAdRewarded.Raise({"Reward", 0.5});
       },
       "HandleRewardBasedVideoRewarded event received for 0.5 Reward"},
      {[&] {
         video.OnAdRewarded.Raise({"stars", 2.25});
       },
       "HandleRewardBasedVideoRewarded event received for 2.25 stars"},
      {[&] { video.OnAdLeavingApplication.Raise({}); }, "HandleRewardBasedVideoLeftApplication event received"},
  };
  for (const auto& r : rows) {
    t.log.clear();
    OnSdkThread(r.raise);
    // Gives a reload queued by mistake the chance to run, so that the load count after the loop
    // would reveal it.
    t.Frames(1);
    EXPECT_EQ(t.log, std::vector<std::string>{r.line});
  }
  EXPECT_EQ(video.loads, 2) << "no event but a close asks for a new video";
  EXPECT_TRUE(ads->isBanner) << "a reward changes no game state";

  ads->OpenReward();
  EXPECT_EQ(video.shows, 1);
  t.log.clear();
  OnSdkThread([&] { video.OnAdClosed.Raise({}); });
  EXPECT_EQ(t.log, std::vector<std::string>{"HandleRewardBasedVideoClosed event received"});
  // The close was logged at once, but the new request waits for this frame and takes the loads
  // from 2 to 3.
  t.Frames(1);
  EXPECT_EQ(video.loads, 3);
  EXPECT_EQ(video.LastUnit(), kRewardId);
}

TEST_F(AdmobTest, InterstitialLogLines) {
  ads->initAdmob();
  auto ad = sdk->LastInterstitial();
  const struct {
    // The rows capture nothing, so a plain function pointer is enough and the ad is passed in at
    // the call.
    void (*raise)(test::FakeInterstitial&);
    const char* line;
  } rows[] = {
      {[](test::FakeInterstitial& a) { a.OnAdLoaded.Raise({}); }, "HandleAdLoaded event received"},
      {[](test::FakeInterstitial& a) { a.OnAdFailedToLoad.Raise({"Bad request"}); },
       "HandleFailedToReceiveAd event received with message: Bad request"},
      {[](test::FakeInterstitial& a) { a.OnAdOpening.Raise({}); }, "HandleAdOpened event received"},
      {[](test::FakeInterstitial& a) { a.OnAdLeavingApplication.Raise({}); },
       "HandleAdLeavingApplication event received"},
      {[](test::FakeInterstitial& a) { a.OnAdClosed.Raise({}); }, "HandleAdClosed event received"},
  };
  for (const auto& r : rows) {
    t.log.clear();
    // No frame runs in this loop, so each line must come straight from the handler, and the close
    // in the last row cannot replace the ad during the test.
    OnSdkThread([&] { r.raise(*ad); });
    EXPECT_EQ(t.log, std::vector<std::string>{r.line});
  }
}

TEST_F(AdmobTest, FoundByNameAndKeptAcrossSceneLoads) {
  EXPECT_EQ(AdmobController::Instance(), ads);
  t.Frames(1);
  t->NewScene("Play");
  t.Frames(1);
  EXPECT_EQ(AdmobController::Instance(), ads);
  EXPECT_EQ(t->FindWithTag("admob"), ads->GameObject());
  t->Destroy(ads->GameObject());
  t.Frames(1);
  // After destruction the lookup gives null instead of a stale pointer, which is what callers such
  // as PlayController test for.
  EXPECT_EQ(AdmobController::Instance(), nullptr);
}

TEST_F(AdmobTest, EventsAfterTheControllerIsGoneDoNothing) {
  ads->initAdmob();
  // These shared pointers keep the fake ads alive past the controller, so that their events can
  // still be raised.
  auto banner = sdk->Banner();
  auto ad = sdk->LastInterstitial();
  t->Destroy(ads->GameObject());
  t.Frames(1);
  EXPECT_TRUE(banner->destroyed) << "its ads go with it";
  EXPECT_TRUE(ad->destroyed);
  t.log.clear();
  OnSdkThread([&] {
    banner->OnAdLoaded.Raise({});
    ad->OnAdClosed.Raise({});
    sdk->rewarded.OnAdClosed.Raise({});
  });
  // A reload queued by either close event would run in this frame and raise the counts below above
  // the single request made at initialisation.
  t.Frames(1);
  EXPECT_TRUE(t.log.empty());
  EXPECT_EQ(banner->shows, 0);
  EXPECT_EQ(sdk->InterstitialCount(), 1u);
  EXPECT_EQ(sdk->rewarded.loads, 1);
}

TEST(AdmobController, WithoutAnSdkEverythingIsQuiet) {
  AdSdk::SetInstance(nullptr);
  TestEngine t;
  auto* ads = t->CreateObject("Admob")->AddComponent<AdmobController>();
  ads->initAdmob();
  ads->OpenFull();
  ads->OpenReward();
  ads->OpenBanner();
  t.Frames(1);
  // Initialisation counts as done even with no SDK installed, and the controller can still be
  // found.
  EXPECT_TRUE(ads->IsInitialized());
  EXPECT_EQ(AdmobController::Instance(), ads);
}

}  // namespace
}  // namespace bt
