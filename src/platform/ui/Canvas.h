#pragma once
#include "platform/draw/Camera.h"
#include "platform/draw/DrawLayout.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// The root of a UI: its rectangle covers the screen, in canvas units scaled from the reference resolution
// (matchWidthOrHeight 0 follows the width, 1 the height, between them a blend of the two). Canvases draw
// after the world, in sortingOrder, each in hierarchy order. A canvas inside another canvas is part of it.
//
// Like the world sees it, the canvas object sits over the screen: without a world camera its world units are
// screen pixels; with one, it lies planeDistance in front of that camera, scaled to fill its view.
class Canvas : public Component, public DrawLayout {
  BT_COMPONENT(Canvas)
 public:
  Vec2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0;
  Ref<Camera> worldCamera;
  int sortingOrder = 0;
  float planeDistance = 100;

  // Screen pixels per canvas unit. Canvases drawn over the scene (sortingOrder above 0: the panels) grow on
  // small screens where the engine knows the point size, so that a unit is at least kPanelUnitPoints points:
  // by at most kMaxPanelGrowth, and only as far as the screen is wider than the reference.
  float ScaleFactor() const override;
  static constexpr float kPanelUnitPoints = 0.42f;
  static constexpr float kMaxPanelGrowth = 1.15f;
  // How far the content of a panel reaches above and below the canvas's middle, in canvas units (twice the
  // farther of the two): its growth stops where the content would outgrow the area it lays out in, so that a
  // panel as high as the screen still keeps clear of a banner's band. 0 when the panel has not said.
  float contentHeight = 0;
  // A band across the top or bottom of the screen (an ad banner, in screen pixels) that the panels keep clear:
  // canvases drawn over the scene and under the canvas of `ownOrder` (the band's own) lay out in the rest of
  // the screen, where the engine knows the point size. The overlay that shows the band sets it each frame.
  // A band once reserved stays for the rest of the scene (nothing under it moves when the banner fades).
  static void ReserveBand(float height, bool top, int ownOrder);
  // Every canvas under the band's keeps clear of it, the scene's own too (a game letterboxed in a strip, where
  // the banner would cover a large share of it).
  static void BandForEveryCanvas(bool every);
  static void ClearBand();
  // The canvas rectangle's size in canvas units.
  Vec2 Size() const override;
  // Canvas space (canvas units from the canvas centre) to screen pixels, and back.
  Vec2 CanvasToScreen(Vec2 p) const override;
  Vec2 ScreenToCanvas(Vec2 screen) const;

  void SetWorldCamera(Camera* camera);
  void SetSortingOrder(int order) { sortingOrder = order; }
  // The outermost canvas above (or on) this object.
  static Canvas* RootOf(const SceneObject* object);
  bool IsRoot() const;
  // Moves the canvas object to where the world sees it (done before drawing and hit tests).
  void PlaceInWorld() override;
  Role LayoutRole() const override { return Role::Canvas; }
  int CanvasOrder() const override { return sortingOrder; }
  Camera* CanvasCamera() const override { return worldCamera.Get(); }

  void OnEnable() override;

 private:
  // The part of the screen this canvas lays out in: its height and its bottom, in screen pixels.
  float AreaHeight() const;
  float AreaBottom() const;
};

}  // namespace bt
