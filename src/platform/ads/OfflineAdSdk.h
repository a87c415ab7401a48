#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/ads/AdPresenter.h"
#include "platform/ads/AdSdk.h"

namespace bt {

// The ad SDK the game ships: offline, no network, no tracking. A load completes after `loadDelaySeconds`,
// filled with probability `fillRate` (from a generator of its own, seeded), else failing with "No fill".
// Every event is raised on the SDK's own worker thread. Shown ads are test ads that AdOverlay draws; its close
// button ends a full-screen ad, which also closes itself after at most five seconds.
class OfflineAdSdk : public AdSdk, public AdPresenter {
 public:
  // No full-screen ad stays longer than this: a child who cannot find the close button is not kept in it.
  static constexpr double kLongestShowSeconds = 5;
  // The self-close delay for a configured one: shorter ones stand, anything else is the longest.
  static double AutoCloseSeconds(double configured);

  struct Options {
    double loadDelaySeconds = 1;
    double fillRate = 1;  // 0..1
    uint64_t seed = 1;
    double autoCloseSeconds = kLongestShowSeconds;  // a full-screen ad closes itself after so long
    bool manualClock = false;                       // time moves only with Tick (the headless game's fixed frame time)
    bool logEvents = false;  // writes "ad: <event> <unit>" for every event (headless transcripts)
    bool ownThread = true;   // false: events are raised inside Tick, on the game's thread (the browser)
  };
  // From the configuration: ads.loadDelaySeconds (1), ads.fillRate (1), ads.seed (1), ads.autoCloseSeconds (5).
  // Headless runs use the manual clock and log their events.
  static Options OptionsFromConfig(bool headless);

  OfflineAdSdk();
  explicit OfflineAdSdk(Options options);
  ~OfflineAdSdk() override;

  void Initialize(const std::string& appId) override;
  void SetApplicationMuted(bool muted) override;
  void SetiOSAppPauseOnBackground(bool pause) override;
  RewardBasedVideoAd& RewardBasedVideo() override;
  std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;
  std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
  void Tick(double dt) override;
  void Stop() override;

  AdPresenter* Presenter() override { return this; }

  // What is on screen, for the overlay.
  using FullScreen = AdPresenter::FullScreen;
  using Display = AdPresenter::Display;
  Display GetDisplay() const override;
  void CloseFullScreen() override;
  // Opens nothing and raises nothing (logged as held back).
  void ClickFullScreen() override;

  bool Initialized() const;
  bool Muted() const;
  std::thread::id ThreadId() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace bt
