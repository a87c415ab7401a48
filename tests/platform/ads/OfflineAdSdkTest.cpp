/*
 * Drives the offline ad SDK through loading, showing, clicking, closing and destroying ads, and
 * checks both the events that handlers receive and the display state it reports. The AdsOffline
 * tests run mainly on a manual clock: Tick moves time on and returns once the due events have run,
 * so a test can compare the recorded events right after it. Recorder guards its lists with a mutex
 * because handlers may run on the SDK's own thread. The AdsThread tests use the default clock and
 * thread to exercise polling and shutdown while loads are under way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/ads/OfflineAdSdk.h"
#include "platform/engine/Config.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using FullScreen = OfflineAdSdk::FullScreen;

// Events as handlers see them: name and the thread they came on.
class Recorder {
 public:
  // Both lists grow under one lock, so entry i of each describes the same event. The id is taken
  // inside the handler's call, which makes it the thread that raised the event.
  void Note(std::string e) {
    std::lock_guard<std::mutex> lock(m_);
    events_.push_back(std::move(e));
    threads_.push_back(std::this_thread::get_id());
  }
  // Returns a copy made under the lock, so a test can compare it while the SDK's thread may still
  // be adding events.
  std::vector<std::string> Events() const {
    std::lock_guard<std::mutex> lock(m_);
    return events_;
  }
  std::vector<std::thread::id> Threads() const {
    std::lock_guard<std::mutex> lock(m_);
    return threads_;
  }
  // The handlers capture this, so the recorder must still exist whenever the ad raises an event.
  void Watch(InterstitialAd& ad) {
    ad.OnAdLoaded += [this](const AdEventArgs&) { Note("loaded"); };
    ad.OnAdFailedToLoad += [this](const AdFailedToLoadEventArgs& a) { Note("failed:" + a.message); };
    ad.OnAdOpening += [this](const AdEventArgs&) { Note("opened"); };
    ad.OnAdClosed += [this](const AdEventArgs&) { Note("closed"); };
    ad.OnAdLeavingApplication += [this](const AdEventArgs&) { Note("left"); };
  }
  // The reward goes through std::to_string, which prints a floating-point amount with six
  // decimals: an amount of 1 is recorded as "rewarded:Reward:1.000000".
  void Watch(RewardBasedVideoAd& ad) {
    ad.OnAdLoaded += [this](const AdEventArgs&) { Note("loaded"); };
    ad.OnAdFailedToLoad += [this](const AdFailedToLoadEventArgs& a) { Note("failed:" + a.message); };
    ad.OnAdOpening += [this](const AdEventArgs&) { Note("opened"); };
    ad.OnAdStarted += [this](const AdEventArgs&) { Note("started"); };
    ad.OnAdRewarded += [this](const Reward& r) { Note("rewarded:" + r.type + ":" + std::to_string(r.amount)); };
    ad.OnAdClosed += [this](const AdEventArgs&) { Note("closed"); };
    ad.OnAdLeavingApplication += [this](const AdEventArgs&) { Note("left"); };
  }

 private:
  // Mutable, so that the const getters can lock it.
  mutable std::mutex m_;
  std::vector<std::string> events_;
  std::vector<std::thread::id> threads_;
};

using Events = std::vector<std::string>;

// Options for a test that owns the clock: a load takes 1 second of ticked time, succeeds at the
// default fill rate, and draws from a fixed seed so that runs repeat.
OfflineAdSdk::Options Manual(double fill = 1, uint64_t seed = 1) {
  OfflineAdSdk::Options o;
  o.loadDelaySeconds = 1;
  o.fillRate = fill;
  o.seed = seed;
  o.manualClock = true;
  return o;
}

TEST(AdsOffline, LoadsCompleteAfterTheDelayFilledByTheFillRate) {
  const struct {
    double fill;
    bool loaded;
    const char* event;
  } rows[] = {{1, true, "loaded"}, {0, false, "failed:No fill"}};
  for (auto r : rows) {
    OfflineAdSdk sdk(Manual(r.fill));
    Recorder rec;
    auto ad = sdk.CreateInterstitial("unit-i");
    rec.Watch(*ad);
    ad->LoadAd(AdRequest::Builder().Build());
    // 0.99 leaves the load 0.01 seconds short, so nothing may have been raised yet. The next tick
    // brings the sum to 1, which shows that the delay adds up over several ticks.
    sdk.Tick(0.99);
    EXPECT_TRUE(rec.Events().empty()) << r.fill;
    EXPECT_FALSE(ad->IsLoaded());
    sdk.Tick(0.01);
    EXPECT_EQ(rec.Events(), Events{r.event}) << r.fill;
    EXPECT_EQ(ad->IsLoaded(), r.loaded);
    // Even on the manual clock the handlers run on the SDK's thread, not on the one that calls
    // Tick.
    for (auto id : rec.Threads()) EXPECT_NE(id, std::this_thread::get_id());
  }
}

// Forty loads at a fill rate of 0.5 give a string of forty digits, one per ad in creation order.
// The same seed must give the same string, and the other seed a different one.
TEST(AdsOffline, FillIsDrawnFromItsOwnSeededGenerator) {
  auto draw = [](uint64_t seed) {
    OfflineAdSdk sdk(Manual(0.5, seed));
    std::vector<std::shared_ptr<InterstitialAd>> ads;
    for (int i = 0; i < 40; ++i) {
      ads.push_back(sdk.CreateInterstitial("unit"));
      ads.back()->LoadAd(AdRequest::Builder().Build());
    }
    // No time passes between the LoadAd calls on the manual clock, so one tick of the full delay
    // completes the whole batch.
    sdk.Tick(1);
    std::string filled;
    for (auto& a : ads) filled += a->IsLoaded() ? '1' : '0';
    return filled;
  };
  const std::string a = draw(42);
  EXPECT_EQ(a, draw(42));
  EXPECT_NE(a, draw(43));
  const auto ones = std::count(a.begin(), a.end(), '1');
  // Half of 40 is 20, with a standard deviation of about 3.2. Counts from 9 to 31 pass, which
  // leaves room for ordinary spread but catches a generator stuck near one side.
  EXPECT_GT(ones, 8);
  EXPECT_LT(ones, 32);
}

TEST(AdsOffline, InterstitialShowsOnceAndClosesFromTheCloseButton) {
  OfflineAdSdk sdk(Manual());
  Recorder rec;
  auto ad = sdk.CreateInterstitial("unit-i");
  rec.Watch(*ad);
  ad->Show();  // not loaded yet: nothing
  ad->LoadAd(AdRequest::Builder().Build());
  sdk.Tick(1);
  ad->Show();
  EXPECT_EQ(sdk.GetDisplay().fullScreen, FullScreen::Interstitial);
  // Show uses up the load at once, before the opened event has been delivered by the next Tick.
  EXPECT_FALSE(ad->IsLoaded());
  ad->Show();  // already on screen
  // A tick of 0 moves no time but delivers what has been raised. The second Show must not have
  // added another "opened".
  sdk.Tick(0);
  EXPECT_EQ(rec.Events(), (Events{"loaded", "opened"}));
  sdk.ClickFullScreen();  // a tap on the ad leads nowhere
  sdk.Tick(0);
  EXPECT_EQ(sdk.GetDisplay().fullScreen, FullScreen::Interstitial);
  sdk.CloseFullScreen();
  sdk.Tick(0);
  EXPECT_EQ(rec.Events(), (Events{"loaded", "opened", "closed"}));
  EXPECT_EQ(sdk.GetDisplay().fullScreen, FullScreen::None);
  ad->Show();  // an interstitial shows once
  // With the load used up and nothing on screen, neither Show nor the close may raise an event,
  // and the tick of a full load delay gives a stray one time to appear.
  sdk.CloseFullScreen();
  sdk.Tick(1);
  EXPECT_EQ(rec.Events().size(), 3u);

  // A destroyed interstitial raises nothing more, even with its load under way.
  auto next = sdk.CreateInterstitial("unit-i");
  rec.Watch(*next);
  next->LoadAd(AdRequest::Builder().Build());
  // Destroyed before its 1-second load is due. The 2-second tick goes past that moment, and the
  // recorder, which watches this ad too, must stay at three events.
  next->Destroy();
  sdk.Tick(2);
  EXPECT_EQ(rec.Events().size(), 3u);
  EXPECT_FALSE(next->IsLoaded());
}

// On the game's clock an event raised with no delay waits for the next Tick, however soon the SDK's thread
// could run it: how fast a thread wakes must not decide the frame an event reaches the game on.
TEST(AdsOffline, EventsWithNoDelayWaitForTheNextTick) {
  OfflineAdSdk sdk(Manual());
  Recorder rec;
  auto ad = sdk.CreateInterstitial("unit-i");
  rec.Watch(*ad);
  ad->LoadAd(AdRequest::Builder().Build());
  sdk.Tick(1);
  ASSERT_EQ(rec.Events(), (Events{"loaded"}));
  // The rows run in order and build on each other: the second closes the ad that the first opened,
  // and each "after" lists the events since the start of the test.
  const struct {
    const char* what;
    std::function<void()> act;
    Events after;
  } rows[] = {
      {"show", [&] { ad->Show(); }, {"loaded", "opened"}},
      {"close button", [&] { sdk.CloseFullScreen(); }, {"loaded", "opened", "closed"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const Events before = rec.Events();
    r.act();
    // The worker thread, were it allowed, runs a due task within microseconds; this gives it ample time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(rec.Events(), before) << "raised between two frames";
    // A single ordinary frame is enough to deliver the event that was held back.
    sdk.Tick(1.0 / 60);
    EXPECT_EQ(rec.Events(), r.after);
  }
}

TEST(AdsOffline, RewardedVideoRewardsOnCloseAndCanReloadFromItsHandler) {
  OfflineAdSdk sdk(Manual());
  Recorder rec;
  RewardBasedVideoAd& video = sdk.RewardBasedVideo();
  // Both calls must give the same object, so handlers attached through one reference also serve
  // later callers.
  EXPECT_EQ(&video, &sdk.RewardBasedVideo());
  rec.Watch(video);
  // As the game does: the closed handler, on the SDK thread, asks for the next video.
  video.OnAdClosed += [&video](const AdEventArgs&) { video.LoadAd(AdRequest::Builder().Build(), "unit-r"); };
  video.LoadAd(AdRequest::Builder().Build(), "unit-r");
  sdk.Tick(1);
  ASSERT_TRUE(video.IsLoaded());
  video.Show();
  sdk.Tick(0);
  EXPECT_EQ(sdk.GetDisplay().fullScreen, FullScreen::RewardedVideo);
  // Closing raises the reward first and "closed" after it, so a game's closed handler already
  // knows whether the reward was earned.
  sdk.CloseFullScreen();
  sdk.Tick(0);
  EXPECT_EQ(rec.Events(), (Events{"loaded", "opened", "started", "rewarded:Reward:1.000000", "closed"}));
  // The reload requested inside the closed handler has only just started, so it needs another full
  // delay before the video is ready.
  EXPECT_FALSE(video.IsLoaded());
  sdk.Tick(1);
  EXPECT_TRUE(video.IsLoaded());
  EXPECT_EQ(rec.Events().back(), "loaded");
}

// The browser has no thread for the SDK: its events come inside Tick, on the game's thread, in the same order.
TEST(AdsOffline, WithoutItsOwnThreadEventsComeInsideTickOnTheGamesThread) {
  // On the manual clock the ticks add up to the delay. On the real clock Tick is passed 0 and
  // elapsed time decides what is due, hence the 0.05-second delay and the 80-millisecond sleep
  // that outlasts it.
  for (bool manual : {true, false}) {
    OfflineAdSdk::Options o = Manual();
    o.manualClock = manual;
    o.ownThread = false;
    o.loadDelaySeconds = manual ? 1 : 0.05;
    OfflineAdSdk sdk(o);
    Recorder rec;
    auto ad = sdk.CreateInterstitial("unit-i");
    rec.Watch(*ad);
    RewardBasedVideoAd& video = sdk.RewardBasedVideo();
    rec.Watch(video);
    video.OnAdClosed += [&video](const AdEventArgs&) { video.LoadAd(AdRequest::Builder().Build(), "unit-r"); };
    ad->LoadAd(AdRequest::Builder().Build());
    video.LoadAd(AdRequest::Builder().Build(), "unit-r");
    sdk.Tick(manual ? 0.99 : 0);
    EXPECT_TRUE(rec.Events().empty()) << manual;
    if (!manual) std::this_thread::sleep_for(std::chrono::milliseconds(80));
    sdk.Tick(manual ? 0.01 : 0);
    EXPECT_EQ(rec.Events(), (Events{"loaded", "loaded"})) << manual;
    video.Show();
    sdk.Tick(0);
    sdk.CloseFullScreen();
    sdk.Tick(0);
    EXPECT_EQ(rec.Events(), (Events{"loaded", "loaded", "opened", "started", "rewarded:Reward:1.000000", "closed"}))
        << manual;
    // The opposite of the check made with an SDK thread: here each handler must have run on the
    // caller of Tick.
    for (auto id : rec.Threads()) EXPECT_EQ(id, std::this_thread::get_id()) << manual;
  }
}

TEST(AdsOffline, BannerShowsOnceLoadedUntilHiddenOrDestroyed) {
  OfflineAdSdk sdk(Manual());
  auto banner = sdk.CreateBanner("unit-b", AdSize::SmartBanner, AdPosition::Top);
  // Atomic because the handler increments it on the SDK's thread while the test reads it here.
  std::atomic<int> loaded{0};
  banner->OnAdLoaded += [&loaded](const AdEventArgs&) { ++loaded; };
  banner->LoadAd(AdRequest::Builder().Build());
  // Requested but not yet loaded, so not displayed. Once the load completes the banner appears
  // without a call to Show.
  EXPECT_FALSE(sdk.GetDisplay().banner);
  sdk.Tick(1);
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(sdk.GetDisplay().banner);
  EXPECT_EQ(sdk.GetDisplay().bannerPosition, AdPosition::Top);
  // Hide, Show and Destroy change the display at once, with no Tick between. Hiding keeps the
  // loaded ad, so Show brings it back without another load.
  banner->Hide();
  EXPECT_FALSE(sdk.GetDisplay().banner);
  banner->Show();
  EXPECT_TRUE(sdk.GetDisplay().banner);
  banner->Destroy();
  EXPECT_FALSE(sdk.GetDisplay().banner);
}

TEST(AdsOffline, HeadlessRunsLogEveryEventAndConfigurationSetsTheOptions) {
  test::TestEngine t;
  Config& config = Config::Instance();
  // The configuration is a single shared instance, so the old values are saved here and put back
  // below to keep the changes out of other tests.
  const std::string delay = config.GetString("ads.loadDelaySeconds"), fill = config.GetString("ads.fillRate");
  config.Set("ads.loadDelaySeconds", "0.5");
  config.Set("ads.fillRate", "0");
  const OfflineAdSdk::Options o = OfflineAdSdk::OptionsFromConfig(true);
  config.Set("ads.loadDelaySeconds", "not a number");
  // Text that is not a number falls back to the default delay of 1 second.
  EXPECT_DOUBLE_EQ(OfflineAdSdk::OptionsFromConfig(false).loadDelaySeconds, 1);
  config.Set("ads.loadDelaySeconds", delay);
  config.Set("ads.fillRate", fill);
  EXPECT_DOUBLE_EQ(o.loadDelaySeconds, 0.5);
  EXPECT_DOUBLE_EQ(o.fillRate, 0);
  EXPECT_TRUE(o.manualClock);
  EXPECT_TRUE(o.logEvents);

  OfflineAdSdk sdk(o);
  sdk.Initialize("app-1");
  auto ad = sdk.CreateInterstitial("unit-i");
  ad->LoadAd(AdRequest::Builder().Build());
  sdk.RewardBasedVideo().LoadAd(AdRequest::Builder().Build(), "unit-r");
  sdk.Tick(0.5);  // returns once the due events have run, so the log is complete
  EXPECT_TRUE(t.Logged("ad: initialised app-1"));
  EXPECT_TRUE(t.Logged("ad: failed-to-load unit-i"));
  EXPECT_TRUE(t.Logged("ad: failed-to-load unit-r"));
}

// Whatever is configured, a full-screen ad closes itself within five seconds, and a tap on it opens nothing.
TEST(AdsOffline, FullScreenAdsCloseThemselvesWithinFiveSeconds) {
  // Each row: configured delay, the delay used.
  const struct {
    // 5 and 2 are used as configured, while zero, a negative value, 60 and NaN become 5. NaN
    // compares false with every number, so a plain range check written the wrong way round would
    // let it through.
    double configured, used;
  } rows[] = {
      {5, 5}, {2, 2}, {0, 5}, {-1, 5}, {60, 5}, {std::nan(""), 5},
  };
  for (auto r : rows) {
    SCOPED_TRACE(r.configured);
    test::TestEngine t;
    OfflineAdSdk::Options o = Manual();
    o.autoCloseSeconds = r.configured;
    o.logEvents = true;
    OfflineAdSdk sdk(o);
    Recorder rec;
    auto ad = sdk.CreateInterstitial("unit-i");
    rec.Watch(*ad);
    ad->LoadAd(AdRequest::Builder().Build());
    sdk.Tick(1);
    ad->Show();
    sdk.ClickFullScreen();
    // Checked 0.01 seconds either side of the limit, so rounding cannot decide the result:
    // configured as 60, the ad is still up at 4.99 and gone at 5.01.
    sdk.Tick(r.used - 0.01);
    EXPECT_EQ(sdk.GetDisplay().fullScreen, FullScreen::Interstitial);
    EXPECT_TRUE(t.Logged("ad: tap-held-back unit-i"));
    sdk.Tick(0.02);
    EXPECT_EQ(sdk.GetDisplay().fullScreen, FullScreen::None);
    EXPECT_EQ(rec.Events(), (Events{"loaded", "opened", "closed"}));
  }
  EXPECT_DOUBLE_EQ(OfflineAdSdk::OptionsFromConfig(false).autoCloseSeconds, 5);
}

// ---- Threads: run under ThreadSanitizer by the tsan preset.

TEST(AdsThread, EventsComeFromTheSdkThreadWhileTheMainThreadPolls) {
  OfflineAdSdk::Options o;
  // Two milliseconds of real time lets loads finish while the loop below polls, and a fill rate of
  // one half is there to bring both the loaded and the failed handler into play.
  o.loadDelaySeconds = 0.002;
  o.fillRate = 0.5;
  auto sdk = std::make_shared<OfflineAdSdk>(o);
  AdSdk::SetInstance(sdk);
  constexpr int kAds = 16;
  std::vector<std::shared_ptr<InterstitialAd>> ads;
  // Sized up front and never resized, and each handler writes its own slot, so no lock is needed.
  // The release increment of done paired with the acquire load below makes the writes visible to
  // this thread.
  std::vector<std::thread::id> seenOn(kAds);
  std::atomic<int> done{0};
  std::atomic<int> instanceSeen{0};
  for (int i = 0; i < kAds; ++i) {
    ads.push_back(sdk->CreateInterstitial("unit-" + std::to_string(i)));
    // What game handlers may do: note something, read an atomic, ask the SDK.
    auto finish = [&, i] {
      seenOn[i] = std::this_thread::get_id();
      if (AdSdk::Instance()) instanceSeen.fetch_add(1);
      done.fetch_add(1, std::memory_order_release);
    };
    ads[i]->OnAdLoaded += [finish](const AdEventArgs&) { finish(); };
    ads[i]->OnAdFailedToLoad += [finish](const AdFailedToLoadEventArgs&) { finish(); };
  }
  for (auto& a : ads) a->LoadAd(AdRequest::Builder().Build());
  // If an event were lost, the loop would end here after 20 seconds and the test would fail
  // instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int polls = 0;
  while (done.load(std::memory_order_acquire) < kAds && std::chrono::steady_clock::now() < deadline) {
    for (auto& a : ads) polls += a->IsLoaded() ? 1 : 0;
    (void)sdk->GetDisplay();
    std::this_thread::yield();
  }
  // ASSERT, because seenOn may be read only after each handler has finished writing its slot.
  ASSERT_EQ(done.load(std::memory_order_acquire), kAds);
  EXPECT_EQ(instanceSeen.load(), kAds);
  for (auto id : seenOn) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, sdk->ThreadId());
  }
  AdSdk::SetInstance(nullptr);
}

TEST(AdsThread, ShutdownJoinsWithLoadsPendingAndNothingIsRaisedAfterwards) {
  OfflineAdSdk::Options o;
  // An hour's delay makes sure that the load is still pending when Shutdown is called.
  o.loadDelaySeconds = 3600;
  auto sdk = std::make_shared<OfflineAdSdk>(o);
  AdSdk::SetInstance(sdk);
  std::atomic<int> events{0};
  auto ad = sdk->CreateInterstitial("unit");
  ad->OnAdLoaded += [&events](const AdEventArgs&) { ++events; };
  ad->LoadAd(AdRequest::Builder().Build());
  AdSdk::Shutdown();
  AdSdk::Shutdown();  // twice is fine
  // The local pointer keeps the SDK object alive after shutdown. A new load and a tick of twice
  // the delay must then raise nothing.
  ad->LoadAd(AdRequest::Builder().Build());
  sdk->Tick(7200);
  EXPECT_EQ(events.load(), 0);
  EXPECT_FALSE(ad->IsLoaded());
  AdSdk::SetInstance(nullptr);
}

}  // namespace
}  // namespace bt
