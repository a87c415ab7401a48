#pragma once
#include "platform/ads/AdEvent.h"
#include "platform/ads/AdRequest.h"

namespace bt {

// A full-screen ad made by AdSdk::CreateInterstitial: load, then show once. Destroy ends it; a destroyed
// interstitial raises no further events.
class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;

  AdEvent<AdEventArgs> OnAdLoaded;
  AdEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<AdEventArgs> OnAdOpening;
  AdEvent<AdEventArgs> OnAdClosed;
  AdEvent<AdEventArgs> OnAdLeavingApplication;
};

}  // namespace bt
