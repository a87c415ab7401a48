/*
 * Stands in for the ad SDK in tests: it counts and stores what the controller asks for and leaves
 * the raising of events to the test. The controller gets its banners and interstitials through the
 * AdSdk interface, while the test fetches the same objects by their concrete types and fires their
 * events. Counters and flags are atomic and the containers sit behind a mutex, because a test may
 * raise events on one thread while the game calls in from another.
 */
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/AdSdk.h"

namespace bt::test {

// A request as the game must make it: child-directed, rated for general audiences, nothing else added.
inline bool ForChildren(const AdRequest& r) {
  return r.ChildDirected() && r.MaxAdContentRating() == AdRequest::kRatingG;
}

// Runs fn on a thread of its own and waits for it, as the SDK raises its events.
template <class F>
void OnSdkThread(F&& fn) {
  // The join makes the call synchronous: when it returns, fn has finished and its effects are
  // visible to the caller.
  std::thread worker(std::forward<F>(fn));
  worker.join();
}

struct FakeBanner : BannerView {
  std::string unit;
  AdSize size = AdSize::Banner;
  AdPosition position = AdPosition::Bottom;
  std::atomic<int> loads{0}, shows{0}, hides{0};
  std::atomic<bool> destroyed{false};
  // Starts true and is only ever cleared, so one wrong request stays on record. It is also true
  // when nothing was loaded; check loads along with it.
  std::atomic<bool> forChildren{true};
  void LoadAd(const AdRequest& r) override {
    if (!ForChildren(r)) forChildren = false;
    ++loads;
  }
  void Show() override { ++shows; }
  void Hide() override { ++hides; }
  void Destroy() override { destroyed = true; }
};

struct FakeInterstitial : InterstitialAd {
  std::string unit;
  std::atomic<int> loads{0}, shows{0};
  std::atomic<bool> loaded{false}, destroyed{false};
  std::atomic<bool> forChildren{true};
  void LoadAd(const AdRequest& r) override {
    if (!ForChildren(r)) forChildren = false;
    ++loads;
  }
  // A destroyed ad no longer counts as loaded, whereas Show leaves the flag as it is.
  bool IsLoaded() const override { return loaded && !destroyed; }
  void Show() override { ++shows; }
  void Destroy() override { destroyed = true; }
  // SDK thread.
  void Loaded() {
    // Set before the event, so that a handler asking IsLoaded already gets true.
    loaded = true;
    OnAdLoaded.Raise({});
  }
};

struct FakeRewarded : RewardBasedVideoAd {
  std::atomic<int> loads{0}, shows{0};
  std::atomic<bool> loaded{false};
  std::mutex mutex;
  std::string lastUnit;
  std::atomic<bool> forChildren{true};
  void LoadAd(const AdRequest& r, const std::string& unit) override {
    if (!ForChildren(r)) forChildren = false;
    std::lock_guard<std::mutex> lock(mutex);
    lastUnit = unit;
    // A new request withdraws the earlier ad; a test sets the flag again when it wants the ad
    // ready.
    loaded = false;
    ++loads;
  }
  bool IsLoaded() const override { return loaded; }
  void Show() override { ++shows; }
  std::string LastUnit() {
    std::lock_guard<std::mutex> lock(mutex);
    return lastUnit;
  }
};

// Records what the controller asks of the SDK; raises nothing by itself.
class FakeAdSdk : public AdSdk {
 public:
  void Initialize(const std::string& id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    appId = id;
    ++inits;
  }
  void SetApplicationMuted(bool m) override { muted = m; }
  void SetiOSAppPauseOnBackground(bool p) override { pauseOnBackground = p; }
  RewardBasedVideoAd& RewardBasedVideo() override { return rewarded; }
  std::shared_ptr<BannerView> CreateBanner(const std::string& unit, AdSize size, AdPosition position) override {
    auto b = std::make_shared<FakeBanner>();
    b->unit = unit;
    b->size = size;
    b->position = position;
    // The fields are filled in before the banner joins the list, so another thread that finds it
    // there sees them complete.
    std::lock_guard<std::mutex> lock(mutex_);
    banners.push_back(b);
    return b;
  }
  std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unit) override {
    auto i = std::make_shared<FakeInterstitial>();
    i->unit = unit;
    std::lock_guard<std::mutex> lock(mutex_);
    interstitials.push_back(i);
    return i;
  }

  std::shared_ptr<FakeBanner> Banner(size_t i = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hands out shared ownership, so the banner outlives the lock. Null when no banner has that
    // index.
    return i < banners.size() ? banners[i] : nullptr;
  }
  std::shared_ptr<FakeInterstitial> LastInterstitial() {
    std::lock_guard<std::mutex> lock(mutex_);
    return interstitials.empty() ? nullptr : interstitials.back();
  }
  // The newest interstitial asked to load: its handlers are in place (a real SDK raises nothing before a load).
  std::shared_ptr<FakeInterstitial> LastRequestedInterstitial() {
    // Searches from the newest back. With three interstitials whose loads are 1, 1 and 0, the
    // second is returned; null if none was asked to load.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = interstitials.rbegin(); it != interstitials.rend(); ++it)
      if ((*it)->loads > 0) return *it;
    return nullptr;
  }
  size_t BannerCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return banners.size();
  }
  size_t InterstitialCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return interstitials.size();
  }
  std::string AppId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return appId;
  }

  std::atomic<int> inits{0};
  std::atomic<bool> muted{false}, pauseOnBackground{false};
  // One object for the whole life of the SDK, handed out by reference, so handlers attached to it
  // stay across loads.
  FakeRewarded rewarded;

 private:
  // Guards appId and both lists; the public counters and flags do without it.
  std::mutex mutex_;
  std::string appId;
  std::vector<std::shared_ptr<FakeBanner>> banners;
  std::vector<std::shared_ptr<FakeInterstitial>> interstitials;
};

}  // namespace bt::test
