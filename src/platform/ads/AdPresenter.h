#pragma once
#include "platform/ads/BannerView.h"

namespace bt {

// What the ad overlay needs of an SDK whose ads are drawn in the game's own frame: what is on screen, and the
// full-screen ad's two touches. The offline SDK is one; an SDK that shows views of its own has none
// (AdSdk::Presenter is null) and the overlay draws nothing.
class AdPresenter {
 public:
  enum class FullScreen { None = 0, Interstitial, RewardedVideo };
  struct Display {
    bool banner = false;
    AdPosition bannerPosition = AdPosition::Top;
    FullScreen fullScreen = FullScreen::None;
  };

  virtual ~AdPresenter() = default;
  virtual Display GetDisplay() const = 0;
  // The full-screen ad's close button: closed (a rewarded video first grants its reward).
  virtual void CloseFullScreen() = 0;
  // A tap on the full-screen ad itself.
  virtual void ClickFullScreen() = 0;
};

}  // namespace bt
