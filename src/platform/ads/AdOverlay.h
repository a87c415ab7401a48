#pragma once
#include "platform/ads/AdPresenter.h"
#include "platform/draw/DrawList.h"
#include "platform/draw/Drawable.h"
#include "platform/engine/Schema.h"

namespace bt {

// Shows the installed SDK's ads over everything, as its presenter tells them (the offline SDK's test ads): a
// yellow "TEST AD" banner, and a full-screen "TEST AD" / "TEST VIDEO" page with a close button in its top-right
// corner. The page is a touch target, so no button under it takes a tap, nor the back key. It also gives the SDK
// its frame time. It lives on a canvas of its own (Install; its input layer runs before the UI's, in whichever
// order they are installed).
class AdOverlay : public Component, public Drawable {
  BT_COMPONENT(AdOverlay)
 public:
  static constexpr int kSortingOrder = 32000;
  // The close button's side as a share of the screen's short side.
  static constexpr float kCloseButtonShare = 0.14f;
  // A hidden banner fades out over this long (no longer touchable meanwhile).
  static constexpr float kBannerFadeSeconds = 1.0f;
  // A shown one fades in over this long (touchable at once, its band already kept clear), so that its light
  // never comes in one frame.
  static constexpr float kBannerFadeInSeconds = 0.6f;

  struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // screen pixels, bottom left
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  };
  // pointSize: screen pixels per page pixel where the engine knows it (the banner is sized in those, as a real
  // SDK sizes it in the device's independent pixels); 0 assumes a phone's density from the short side.
  static Rect BannerRect(int screenW, int screenH, AdPosition position, float pointSize = 0);
  static Rect CloseButtonRect(int screenW, int screenH);

  // Makes the persistent object "AdOverlay" with a canvas above every other and the overlay on it.
  static AdOverlay* Install(Engine& engine);

  // Run in the input step: the back key closes an interstitial and reaches nothing under a full-screen ad.
  void TakeBackKey();
  // Run in the input step too: a full-screen ad takes the pointer, and so does a gesture that began on one
  // until its release, so that no drag or tap acts under the ad.
  void TakePointer();

  TickPhase Phase() const override { return TickPhase::Video; }
  void Tick(float dt) override;
  void OnDisable() override;
  void CollectDraw(DrawList& list) override;

 private:
  AdPresenter::Display display_;
  float bannerLeft_ = 0;  // rising to 1 while the banner shows, falling to 0 once it is hidden
  AdPosition fadingPosition_ = AdPosition::Top;
  bool pressed_ = false;  // this frame's press, read before the ad took it
  bool gesture_ = false;  // the held pointer went down on a full-screen ad
};

}  // namespace bt
