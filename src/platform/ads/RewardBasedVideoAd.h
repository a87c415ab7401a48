#pragma once
#include <string>

#include "platform/ads/AdEvent.h"
#include "platform/ads/AdRequest.h"

namespace bt {

// The one rewarded video of the process (AdSdk::RewardBasedVideo). It belongs to the SDK.
class RewardBasedVideoAd {
 public:
  virtual ~RewardBasedVideoAd() = default;
  virtual void LoadAd(const AdRequest& request, const std::string& adUnitId) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;

  AdEvent<AdEventArgs> OnAdLoaded;
  AdEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<AdEventArgs> OnAdOpening;
  AdEvent<AdEventArgs> OnAdStarted;
  AdEvent<Reward> OnAdRewarded;
  AdEvent<AdEventArgs> OnAdClosed;
  AdEvent<AdEventArgs> OnAdLeavingApplication;
};

}  // namespace bt
