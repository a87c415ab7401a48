#include <gtest/gtest.h>

#include "platform/draw/DrawCollector.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiFixture.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiRect.h"

namespace bt::test {
namespace {

// Match 0 scales by width, 1 by height, and values between blend the two ratios geometrically. For
// 3840x1080 at 0.5 the ratios are 2 and 1, giving the square root of 2. The canvas size is the
// screen divided by the scale: 2048x1536 matched on height is 1440x1080.
TEST(Canvas, ScalesFromTheReferenceResolution) {
  const struct {
    int w, h;
    float match, scale, cw, ch;
  } rows[] = {
      {1920, 1080, 0, 1, 1920, 1080},
      {1920, 1080, 1, 1, 1920, 1080},
      {2048, 1536, 1, 1536.0f / 1080, 1440, 1080},
      {2048, 1536, 0, 2048.0f / 1920, 1920, 1440},
      {960, 540, 0.5f, 0.5f, 1920, 1080},
      {3840, 1080, 0.5f, std::sqrt(2.0f), 3840 / std::sqrt(2.0f), 1080 / std::sqrt(2.0f)},
  };
  UiScene s;
  s.canvas->referenceResolution = {1920, 1080};
  for (auto& r : rows) {
    s.t->SetScreenSize(r.w, r.h);
    s.canvas->matchWidthOrHeight = r.match;
    EXPECT_NEAR(s.canvas->ScaleFactor(), r.scale, 1e-4) << r.w << "x" << r.h << " match " << r.match;
    EXPECT_NEAR(s.canvas->Size().x, r.cw, 0.05);
    EXPECT_NEAR(s.canvas->Size().y, r.ch, 0.05);
    EXPECT_NEAR(s.canvasObj->GetComponent<UiRect>()->GetSize().y, r.ch, 0.05) << "the canvas's rectangle is its size";
  }
}

// A banner's band (16 pixels of the 64): panels lay out in the rest where the point size is known; the
// scene's own canvas too when the game lies letterboxed; the band's own canvas never. It stays for the scene.
TEST(Canvas, PanelsLayOutClearOfABannersBand) {
  UiScene s;
  s.canvas->matchWidthOrHeight = 1;
  const auto edges = [&] {
    const float half = s.canvas->Size().y / 2;
    return Vec2(s.canvas->CanvasToScreen({0, -half}).y, s.canvas->CanvasToScreen({0, half}).y);
  };
  const struct {
    float pointSize, band;
    bool top, every;
    int order;
    float bottom, topEdge;
  } rows[] = {
      {0, 16, true, false, 10, 0, 64},   {1, 16, true, false, 10, 0, 48}, {1, 0, true, false, 10, 0, 48},
      {1, 16, false, false, 10, 16, 64}, {1, 16, true, false, 0, 0, 64},  {1, 16, true, true, 0, 0, 48},
      {1, 16, true, true, 100, 0, 64},
  };
  for (const auto& r : rows) {
    s.t->SetPointSize(r.pointSize);
    s.canvas->sortingOrder = r.order;
    Canvas::ReserveBand(r.band, r.top, 100);
    Canvas::BandForEveryCanvas(r.every);
    const Vec2 e = edges();
    EXPECT_NEAR(e.x, r.bottom, 1e-3) << r.pointSize << " " << r.band << " " << r.order;
    EXPECT_NEAR(e.y, r.topEdge, 1e-3) << r.pointSize << " " << r.band << " " << r.order;
  }
  Canvas::ClearBand();
  EXPECT_NEAR(edges().y, 64, 1e-3);
}

TEST(Canvas, ImagesLandWhereTheirRectanglesSayOnBothScreens) {
  UiScene s;
  s.canvas->referenceResolution = {1920, 1080};
  s.canvas->matchWidthOrHeight = 1;
  // A 100x100 image anchored to the top-right corner, 50 units in from both edges.
  UiImage* img = s.Image("corner", {100, 100}, {-100, -100}, "red");
  UiRect* r = img->GameObject()->GetComponent<UiRect>();
  r->anchorMin = r->anchorMax = {1, 1};
  // The offset counts from the anchors, so it is set again once they sit in the corner.
  r->SetAnchoredPosition({-100, -100});
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{2048, 1536}}) {
    s.t->SetScreenSize(w, h);
    // Matching on height makes this the scale: at 2048x1536 it is about 1.422, so 100 units are
    // 142.2 pixels and the centre lands at x = 1905.8.
    const float k = h / 1080.0f;
    const auto p = ScreenPointOfObject(img->GameObject());
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(p->x, w - 100 * k, 0.01) << w << "x" << h;
    EXPECT_NEAR(p->y, h - 100 * k, 0.01);
  }
}

// A drawable that works in world space (as particles do), sized in world units.
class UiTestWorldQuad : public Component, public Drawable {
 public:
  void CollectDraw(DrawList& list) override {
    DrawQuad q;
    q.transform = GameObject()->WorldMatrix();
    q.size = {size, size};
    q.color = {1, 0, 0, 1};
    list.Add(q);
  }
  float size = 1;
};

TEST(Canvas, WithACameraItSitsInTheWorldWhereItShows) {
  UiScene s;
  s.canvas->SetWorldCamera(s.camera);
  s.camera->GameObject()->SetLocalPosition({3, 1, -10});
  UiImage* img = s.Image("i", {8, 8}, {-12, 10}, nullptr);
  const auto screen = ScreenPointOfObject(img->GameObject());
  // The layout pass has to run before the object's world position is read for the comparison.
  DrawCollector::LayoutUi(*s.t);
  const Vec3 viaWorld = s.camera->WorldToScreen(img->GameObject()->Position());
  ASSERT_TRUE(screen);
  EXPECT_NEAR(viaWorld.x, screen->x, 1e-3);
  EXPECT_NEAR(viaWorld.y, screen->y, 1e-3);
  EXPECT_NEAR(viaWorld.z, s.canvas->planeDistance, 1e-3);
  // World-space quads under the canvas land where their world position shows (the canvas's scale applies
  // to them as to everything under it: 4 units are 4 pixels here).
  auto* wq = s.t->CreateObject("fx", s.canvasObj)->AddComponent<UiTestWorldQuad>();
  // From the centre of the 64-pixel screen this is (32 + 20, 32 - 20) = (52, 12). The quad spans x
  // 50 to 54, so 56 shows the background.
  wq->GameObject()->SetLocalPosition({20, -20, 0});
  wq->size = 4;
  EXPECT_TRUE(Near(s.At(52, 12), kRed)) << s.At(52, 12);
  EXPECT_TRUE(Near(s.At(56, 12), kBlue));
}

}  // namespace
}  // namespace bt::test
