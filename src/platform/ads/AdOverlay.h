#pragma once
#include <atomic>

#include "platform/ads/OfflineAdSdk.h"
#include "platform/draw/DrawList.h"
#include "platform/draw/Graphic.h"
#include "platform/engine/TypeRegistry.h"

namespace bt {

// Shows the offline SDK's test ads on top of everything, in screen pixels: a yellow "TEST AD" banner, and a
// full-screen "TEST AD" / "TEST VIDEO" page with a close button in its top-right corner. It also gives the
// SDK its frame time. The app puts one on an object that survives scene loads.
class AdOverlay : public Component, public Drawable {
  BT_COMPONENT(AdOverlay)
 public:
  static constexpr int kSortingOrder = 32000;

  struct Rect {
    float x = 0, y = 0, w = 0, h = 0;  // screen pixels, bottom left
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  };
  static Rect BannerRect(int screenW, int screenH, AdPosition position);
  static Rect CloseButtonRect(int screenW, int screenH);

  // True while a full-screen test ad covers the game: the UI should not pass taps through to it.
  static bool IsBlockingInput() { return blocking_.load(std::memory_order_relaxed); }

  TickPhase Phase() const override { return TickPhase::Video; }
  void Tick(float dt) override;
  void OnDisable() override;
  void CollectDraw(DrawList& list) override;

 private:
  OfflineAdSdk::Display display_;
  static inline std::atomic<bool> blocking_{false};
};

}  // namespace bt
