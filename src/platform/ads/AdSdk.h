#pragma once
#include <memory>
#include <string>

#include "platform/ads/AdPresenter.h"
#include "platform/ads/BannerView.h"
#include "platform/ads/InterstitialAd.h"
#include "platform/ads/RewardBasedVideoAd.h"

namespace bt {

// The advertising SDK as the game sees it. One instance is installed per process (the offline one in the
// game, a fake in tests). Its events arrive on its own thread, never the main thread.
class AdSdk {
 public:
  virtual ~AdSdk() = default;

  // The installed SDK, or null. Safe from any thread (the game's handlers call it from the SDK thread).
  static std::shared_ptr<AdSdk> Instance();
  // Installs an SDK; the one it replaces is stopped first.
  static void SetInstance(std::shared_ptr<AdSdk> sdk);
  // Stops the installed SDK's thread and waits for it: no event is raised afterwards. The SDK stays installed
  // and ignores further use. Call it from the main thread before the game's objects go (never from a handler).
  static void Shutdown();

  // The SDK's identifier forms: "ca-app-pub-" and a 16-digit publisher number, then "~" and 10 digits for
  // an application, "/" and 10 digits for an ad unit.
  static bool IsAppId(const std::string& id);
  static bool IsAdUnitId(const std::string& id);

  virtual void Initialize(const std::string& appId) = 0;
  virtual void SetApplicationMuted(bool muted) = 0;
  virtual void SetiOSAppPauseOnBackground(bool pause) = 0;
  virtual RewardBasedVideoAd& RewardBasedVideo() = 0;
  virtual std::shared_ptr<BannerView> CreateBanner(const std::string& adUnitId, AdSize size, AdPosition position) = 0;
  virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;

  // Frame time, for SDKs that run on the game's clock; the ad overlay calls it every frame.
  virtual void Tick(double /*dt*/) {}
  virtual void Stop() {}
  // Who shows this SDK's ads in the game's frame (the ad overlay draws what it says); null if it shows its own.
  virtual AdPresenter* Presenter() { return nullptr; }
};

}  // namespace bt
