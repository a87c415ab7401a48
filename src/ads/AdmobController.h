#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ads/AdEvent.h"
#include "platform/ads/AdRequest.h"
#include "platform/ads/AdSdk.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Schema.h"

namespace bt {

// The game's one contact with the ad SDK: a top banner, one interstitial and one rewarded video kept loaded,
// the interstitial shown on request. Lives on the object "Admob" (tag "admob") that the lobby creates; the
// object survives scene loads.
//
// The SDK raises its events on its own thread. The handlers there only log, set isBanner and show the
// banner; the reloads a close asks for are handed to the main thread and run in the next Update.
class AdmobController : public Behaviour {
  BT_COMPONENT(AdmobController)
 public:
  AdmobController();
  AdmobController(const AdmobController& o);  // the identifiers only: a copy starts uninitialised
  ~AdmobController() override;

  // The controller on the object named "Admob", or null.
  static AdmobController* Instance();

  // The banner is meant to be on screen. Written by the main thread and the SDK's.
  std::atomic<bool> isBanner{false};

  void Awake() override;
  void Update() override;

  void initAdmob();
  void OpenBanner();
  void CloseBanner();
  void RequestFull();
  void OpenFull();
  void RequestReward();
  void OpenReward();

  // SDK thread. `sender` is the ad that raised the event.
  void HandleOnBannerLoaded(const void* sender, const AdEventArgs& args);
  void HandleOnBannerFailedToLoad(const void* sender, const AdFailedToLoadEventArgs& args);
  void HandleOnAdLoaded(const void* sender, const AdEventArgs& args);
  void HandleOnAdFailedToLoad(const void* sender, const AdFailedToLoadEventArgs& args);
  void HandleOnAdOpened(const void* sender, const AdEventArgs& args);
  void HandleOnAdClosed(const void* sender, const AdEventArgs& args);
  void HandleOnAdLeavingApplication(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoLoaded(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoFailedToLoad(const void* sender, const AdFailedToLoadEventArgs& args);
  void HandleRewardBasedVideoOpened(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoStarted(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoClosed(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoRewarded(const void* sender, const Reward& args);
  void HandleRewardBasedVideoLeftApplication(const void* sender, const AdEventArgs& args);

  bool IsInitialized() const { return isAdmobInited.load(); }

  // At most one interstitial in this many seconds; OpenFull within it shows nothing.
  static constexpr double kInterstitialGapSeconds = 180;

 private:
  // What the SDK's handlers hold: a handler runs only while the controller lives, and the controller's
  // destruction waits for a running one.
  struct Link {
    std::recursive_mutex mutex;
    AdmobController* owner = nullptr;
  };
  template <class Args>
  using Method = void (AdmobController::*)(const void*, const Args&);
  template <class Args>
  std::function<void(const Args&)> Bind(Method<Args> method, const void* sender) const;

  AdRequest CreateRequest() const;
  // False, with one log line naming the ad, for an identifier not of the SDK's form: that ad stays off.
  static bool CheckId(const char* ad, const std::string& id, bool isApp);
  std::shared_ptr<BannerView> Banner() const;

  std::atomic<bool> isAdmobInited{false};
  std::shared_ptr<BannerView> bannerView;          // under adsMutex_: the banner handler reads it
  std::shared_ptr<InterstitialAd> interstitial;    // main thread only
  RewardBasedVideoAd* rewardBasedVideo = nullptr;  // the SDK's; main thread only
  std::shared_ptr<AdSdk> sdk;                      // keeps the rewarded video's owner alive
  std::string appID;
  std::string bannerID;
  std::string fullID;
  std::string rewardID;
  bool fullOn_ = true;  // its identifier is of the SDK's form
  bool rewardOn_ = true;
  double lastFullShown_ = -1;  // engine real time of the last interstitial shown; main thread only

  mutable std::mutex adsMutex_;
  std::atomic<bool> fullRequested_{false};
  std::atomic<bool> rewardRequested_{false};
  std::shared_ptr<Link> link_;
};

}  // namespace bt
