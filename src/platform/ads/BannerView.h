#pragma once
#include "platform/ads/AdEvent.h"
#include "platform/ads/AdRequest.h"

namespace bt {

enum class AdSize { Banner = 0, SmartBanner = 1 };
enum class AdPosition { Top = 0, Bottom = 1 };

// A banner made by AdSdk::CreateBanner. It shows itself once loaded unless hidden; Destroy removes it for good.
class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Destroy() = 0;

  AdEvent<AdEventArgs> OnAdLoaded;
  AdEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
};

}  // namespace bt
