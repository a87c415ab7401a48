#include <gtest/gtest.h>

#include "platform/draw/DrawCollector.h"
#include "platform/draw/DrawFixture.h"
#include "platform/draw/FrameChange.h"
#include "platform/draw/SoftwareRasterizer.h"
#include "platform/draw/SpriteMask.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiMask.h"
#include "platform/ui/UiRect.h"

namespace bt::test {
namespace {

// A 12x10 page of changing colour and coverage, so that every texel choice and weight shows; its corner
// from (6, 5) on is opaque (sprite "o").
void WriteGradientAtlas(const std::filesystem::path& res) {
  Image page = Image::Make(12, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x)
      page.Row(y)[x] = Image::Premultiplied(static_cast<uint32_t>(20 * x + 7), static_cast<uint32_t>(25 * y),
                                            static_cast<uint32_t>(255 - 19 * x),
                                            static_cast<uint32_t>(x >= 6 && y >= 5   ? 255
                                                                  : (x + y) % 4 == 0 ? 0
                                                                                     : 60 + 19 * y));
  ASSERT_TRUE(StoreWriter(res).Atlas("grad", page, {{"g", 1, 1, 10, 8, 10}, {"o", 6, 5, 6, 5, 10}}));
}

// Not rotated quads take the fast rows; they must draw exactly what the general rows draw.
TEST(RasterFastPath, DrawsWhatTheGeneralPathDraws) {
  const struct {
    const char* name;
    Vec3 pos, scale;
    Color color;
    bool solid;
    const char* sprite = "g";
  } rows[] = {
      {"magnified", {0.13f, -0.27f, 0}, {3.3f, 2.9f, 1}, {1, 1, 1, 1}, false},
      {"mirrored", {-0.4f, 0.2f, 0}, {-2.7f, 3.1f, 1}, {1, 1, 1, 1}, false},
      {"upside down", {0.3f, 0.1f, 0}, {2.2f, -2.5f, 1}, {1, 1, 1, 1}, false},
      {"minified", {0.05f, 0.4f, 0}, {0.45f, 0.6f, 1}, {1, 1, 1, 1}, false},
      {"one to one", {0, 0, 0}, {1.6f, 1.6f, 1}, {1, 1, 1, 1}, false},
      {"tinted and see-through", {0.2f, 0.3f, 0}, {3, 3, 1}, {0.8f, 0.5f, 0.3f, 0.6f}, false},
      {"partly off screen", {1.8f, 1.5f, 0}, {4, 4, 1}, {1, 1, 1, 0.9f}, false},
      {"plain colour", {0, 0, 0}, {1, 1, 1}, {0.9f, 0.2f, 0.4f, 0.45f}, true},
      {"opaque, magnified", {0.1f, 0.2f, 0}, {5.3f, 4.1f, 1}, {1, 1, 1, 1}, false, "o"},
      // One-colour sprites are laid down as plain fills.
      {"one colour, magnified", {0.1f, 0.2f, 0}, {5.3f, 4.1f, 1}, {1, 1, 1, 1}, false, "test#half"},
      {"one colour, tinted", {0.1f, 0.2f, 0}, {5.3f, 4.1f, 1}, {0.3f, 0.7f, 0.2f, 0.01f}, false, "test#half"},
      {"one colour, minified", {0.1f, 0.2f, 0}, {0.3f, 0.4f, 1}, {0.9f, 0.5f, 1, 0.5f}, false, "test#half"},
      {"one opaque colour, tinted", {0, 0, 0}, {2.1f, 2.1f, 1}, {0.5f, 0.5f, 0.5f, 0.7f}, false, "test#red"},
  };
  for (const auto& row : rows) {
    DrawScene s;
    WriteGradientAtlas(s.t.dir / "res");
    // A layer below, so that blending over something shows.
    SceneObject* under = s.t->CreateObject("under");
    under->AddComponent<SpriteRenderer>()->sprite = s.Get("half");
    under->SetLocalScale({3, 3, 1});
    if (row.solid) {
      SceneObject* canvasObj = s.t->CreateObject("Canvas");
      canvasObj->AddComponent<Canvas>()->referenceResolution = {64, 64};
      canvasObj->AddComponent<UiRect>();
      SceneObject* o = s.t->CreateObject("rect", canvasObj);
      o->AddComponent<UiRect>()->SetSize({37.5f, 21.25f});
      o->AddComponent<UiImage>()->color = row.color;
    } else {
      SceneObject* o = s.t->CreateObject("g");
      o->SetLocalPosition(row.pos);
      o->SetLocalScale(row.scale);
      auto* r = o->AddComponent<SpriteRenderer>();
      const std::string name = row.sprite;
      r->sprite = FindSprite("Atlas/" + (name.find('#') == std::string::npos ? "grad#" + name : name));
      ASSERT_NE(r->sprite, nullptr);
      r->color = row.color;
      r->sortingOrder = 1;
    }
    DrawList list;
    DrawCollector::Collect(*s.t, list);
    // The fast rows with the processor's vector instructions (SSE2, NEON) and with the portable ones.
    Image fast = Image::Make(64, 64), portable = Image::Make(64, 64), general = Image::Make(64, 64),
          background = Image::Make(64, 64);
    SoftwareRasterizer raster;
    raster.Draw(list, fast, s.camera->backgroundColor);
    raster.UseVectorRows(false);
    raster.Draw(list, portable, s.camera->backgroundColor);
    raster.UseFastPaths(false);
    raster.Draw(list, general, s.camera->backgroundColor);
    DrawList nothing;
    raster.Draw(nothing, background, s.camera->backgroundColor);
    ASSERT_NE(general.pixels, background.pixels) << row.name << ": the case draws something";
    for (const Image* drawn : {&fast, &portable}) {
      int differing = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) differing += drawn->At(x, y) != general.At(x, y);
      EXPECT_EQ(differing, 0) << row.name << (drawn == &fast ? ", vector rows" : ", portable rows");
    }
  }
}

// A window keeps the unchanged bottom of its frames as a picture and starts from it, and draws a frame again
// only where it changed; each frame must still be what a fresh draw of it gives, as frames change at the top
// (a sprite sliding, one turning, a masked one), at the bottom and in size.
TEST(SoftwareRasterizer, KeptLayerAndDrawingInPlacesDrawWhatAFreshFrameDraws) {
  DrawScene s;
  WriteGradientAtlas(s.t.dir / "res");
  SceneObject* ground = s.t->CreateObject("ground");
  auto* groundRenderer = ground->AddComponent<SpriteRenderer>();
  groundRenderer->sprite = FindSprite("Atlas/grad#g");
  ground->SetLocalScale({4, 5, 1});
  SceneObject* hill = s.t->CreateObject("hill");
  hill->AddComponent<SpriteRenderer>()->sprite = s.Get("half");
  hill->GetComponent<SpriteRenderer>()->sortingOrder = 1;
  SceneObject* mover = s.t->CreateObject("mover");
  auto* moverRenderer = mover->AddComponent<SpriteRenderer>();
  moverRenderer->sprite = s.Get("lefthalf");
  moverRenderer->sortingOrder = 2;
  SceneObject* turner = s.t->CreateObject("turner");
  auto* turnerRenderer = turner->AddComponent<SpriteRenderer>();
  turnerRenderer->sprite = FindSprite("Atlas/grad#g");
  turnerRenderer->sortingOrder = 3;
  turner->SetLocalScale({1.5f, 1.5f, 1});
  // Over the world, a UI mask and an image sliding inside it.
  SceneObject* canvasObj = s.t->CreateObject("Canvas");
  canvasObj->AddComponent<Canvas>()->referenceResolution = {64, 64};
  canvasObj->AddComponent<UiRect>();
  SceneObject* window = s.t->CreateObject("window", canvasObj);
  window->AddComponent<UiRect>()->SetSize({30, 20});
  window->AddComponent<UiImage>()->color = {1, 1, 1, 0.5f};
  window->AddComponent<UiMask>();
  SceneObject* masked = s.t->CreateObject("masked", window);
  masked->AddComponent<UiRect>()->SetSize({16, 16});
  masked->AddComponent<UiImage>()->color = {0, 1, 0, 1};
  SoftwareRasterizer kept, inPlaces, fresh;
  kept.KeepLayer(true);
  inPlaces.KeepLayer(true);
  FrameChange change;
  DrawList list;
  Image a = Image::Make(64, 64), b = Image::Make(64, 64), c = Image::Make(64, 64);
  int fromLayer = 0, partly = 0;
  for (int f = 0; f < 120; ++f) {
    mover->SetLocalPosition({0.02f * static_cast<float>(f % 40), 0.3f, 0});
    if (f % 3 == 0) turner->SetLocalEulerAngles({0, 0, 7.0f * static_cast<float>(f)});
    masked->SetLocalPosition({-20 + 1.5f * static_cast<float>(f % 30), 3, 0});
    if (f == 50) hill->SetLocalPosition({0.5f, 0, 0});           // the bottom changes once
    if (f == 70) groundRenderer->color = {0.6f, 0.6f, 0.6f, 1};  // and the very bottom
    if (f == 90) s.t->SetScreenSize(48, 64);                     // and the screen
    if (f == 90) a = Image::Make(48, 64), b = Image::Make(48, 64), c = Image::Make(48, 64);
    DrawCollector::Collect(*s.t, list);
    kept.Draw(list, a, s.camera->backgroundColor);
    fresh.Draw(list, b, s.camera->backgroundColor);
    if (change.CompareAndRemember(list, s.camera->backgroundColor, b.width, b.height)) {
      inPlaces.Draw(list, c, s.camera->backgroundColor, &change.Damage());
      partly += !change.Damage().empty();
    }
    fromLayer += kept.LastFirstDrawn() > 0;
    ASSERT_EQ(a.pixels, b.pixels) << "kept layer, frame " << f;
    ASSERT_EQ(c.pixels, b.pixels) << "drawn in places, frame " << f;
    EXPECT_EQ(fresh.LastFirstDrawn(), 0);
  }
  EXPECT_GT(fromLayer, 90) << "most frames start from the kept layer";
  EXPECT_GT(partly, 90) << "and are drawn again in places";
  EXPECT_LT(kept.LastFill(), fresh.LastFill()) << "and blend less";
  EXPECT_LT(inPlaces.LastFill(), kept.LastFill());
}

// Nothing moves below a UI mask while an image inside it does: the unchanged run reaches the mask, and the
// kept layer must stop before the mask is made (the picture holds no stencil), or what the mask clips is lost.
TEST(SoftwareRasterizer, TheKeptLayerStopsBeforeAMask) {
  DrawScene s;
  WriteGradientAtlas(s.t.dir / "res");
  SceneObject* ground = s.t->CreateObject("ground");
  ground->AddComponent<SpriteRenderer>()->sprite = FindSprite("Atlas/grad#g");
  ground->SetLocalScale({4, 5, 1});
  SceneObject* canvasObj = s.t->CreateObject("Canvas");
  canvasObj->AddComponent<Canvas>()->referenceResolution = {64, 64};
  canvasObj->AddComponent<UiRect>();
  SceneObject* window = s.t->CreateObject("window", canvasObj);
  window->AddComponent<UiRect>()->SetSize({30, 20});
  window->AddComponent<UiImage>()->color = {1, 1, 1, 0.5f};
  window->AddComponent<UiMask>();
  SceneObject* still = s.t->CreateObject("still", window);
  still->AddComponent<UiRect>()->SetSize({10, 10});
  still->AddComponent<UiImage>()->color = {1, 0, 0, 1};
  SceneObject* mover = s.t->CreateObject("mover", window);
  mover->AddComponent<UiRect>()->SetSize({16, 16});
  mover->AddComponent<UiImage>()->color = {0, 1, 0, 1};
  SoftwareRasterizer kept, fresh;
  kept.KeepLayer(true);
  DrawList list;
  Image a = Image::Make(64, 64), b = Image::Make(64, 64);
  int fromLayer = 0;
  for (int f = 0; f < 12; ++f) {
    mover->SetLocalPosition({-20 + 3.0f * static_cast<float>(f), 3, 0});
    DrawCollector::Collect(*s.t, list);
    kept.Draw(list, a, s.camera->backgroundColor);
    fresh.Draw(list, b, s.camera->backgroundColor);
    ASSERT_EQ(a.pixels, b.pixels) << "frame " << f;
    fromLayer += kept.LastFirstDrawn() > 0;
  }
  EXPECT_GT(fromLayer, 6) << "the ground still comes from the kept layer";
}

// An opaque quad over the whole screen hides what is under it: that is not drawn, unless a mask drawn
// under it is still to be tested above it.
TEST(SoftwareRasterizer, NothingIsDrawnUnderAnOpaqueFullScreenQuad) {
  const struct {
    const char* name;
    float alpha;
    bool maskUnder;
    int firstDrawn;
  } rows[] = {{"opaque", 1, false, 1}, {"see-through", 0.9f, false, 0}, {"a mask under it", 1, true, 0}};
  for (const auto& row : rows) {
    DrawScene s;
    SceneObject* under = s.t->CreateObject("under");
    under->AddComponent<SpriteRenderer>()->sprite = s.Get("green");
    under->SetLocalScale({4, 4, 1});
    if (row.maskUnder) {
      SceneObject* m = s.t->CreateObject("mask");
      m->AddComponent<SpriteMask>()->sprite = s.Get("red");
    }
    SceneObject* cover = s.t->CreateObject("cover");
    auto* c = cover->AddComponent<SpriteRenderer>();
    c->sprite = s.Get("red");
    c->sortingOrder = 5;
    c->color.a = row.alpha;
    cover->SetLocalScale({5, 5, 1});
    DrawList list;
    DrawCollector::Collect(*s.t, list);
    SoftwareRasterizer raster;
    Image frame = Image::Make(64, 64);
    raster.Draw(list, frame, s.camera->backgroundColor);  // the first frame decodes the page and learns its colours
    raster.Draw(list, frame, s.camera->backgroundColor);
    const int covered = row.maskUnder ? 0 : row.firstDrawn;
    EXPECT_EQ(raster.LastFirstDrawn(), covered) << row.name;
    const Rgba centre = DrawScene::Pixel(frame, 32, 32);
    if (row.alpha == 1) EXPECT_TRUE(Near(centre, {255, 0, 0, 255}, 0)) << row.name << " " << centre;
    else EXPECT_GT(centre.g, 0) << row.name << ": the green shows through";
  }
}

// Where a sprite is clear it draws nothing, so a frame drawn in places skips it there: a big "lefthalf"
// (white on the left, clear on the right) in several poses, with a small square moving across it corner to corner. Every frame
// drawn in places is what a fresh draw gives, and the square's regions over the clear half skip the sprite.
TEST(SoftwareRasterizer, DrawingInPlacesSkipsASpriteWhereItIsClear) {
  const struct {
    const char* name;
    float angle;
    bool flipX;
  } rows[] = {{"upright", 0, false}, {"mirrored", 0, true}, {"a quarter turn", 90, false}, {"turned", 30, false}};
  for (const auto& row : rows) {
    DrawScene s;
    SceneObject* big = s.t->CreateObject("big");
    auto* bigRenderer = big->AddComponent<SpriteRenderer>();
    bigRenderer->sprite = s.Get("lefthalf");
    bigRenderer->flipX = row.flipX;
    big->SetLocalScale({3.5f, 3.5f, 1});
    big->SetLocalEulerAngles({0, 0, row.angle});
    SceneObject* mover = s.t->CreateObject("mover");
    auto* moverRenderer = mover->AddComponent<SpriteRenderer>();
    moverRenderer->sprite = s.Get("red");
    moverRenderer->sortingOrder = -1;
    mover->SetLocalScale({0.4f, 0.4f, 1});
    SoftwareRasterizer inPlaces, fresh;
    FrameChange change;
    DrawList list;
    Image a = Image::Make(64, 64), b = Image::Make(64, 64);
    int skipped = 0;
    for (int f = 0; f < 40; ++f) {
      mover->SetLocalPosition({-1.5f + 0.075f * static_cast<float>(f), -1.2f + 0.06f * static_cast<float>(f), 0});
      DrawCollector::Collect(*s.t, list);
      fresh.Draw(list, b, s.camera->backgroundColor);
      if (change.CompareAndRemember(list, s.camera->backgroundColor, 64, 64))
        inPlaces.Draw(list, a, s.camera->backgroundColor, &change.Damage());
      ASSERT_EQ(a.pixels, b.pixels) << row.name << ", frame " << f;
      const FramePlan& plan = inPlaces.Pipeline().LastPlan();
      for (int i : list.Order()) {
        const DrawQuad& q = list.Quads()[static_cast<size_t>(i)];
        if (q.owner != big) continue;
        for (const FrameChange::Rect& r : plan.regions) {
          // The region's middle within the sprite's square (on screen, y down), yet the sprite is skipped.
          float x0 = 64, x1 = 0, y0 = 64, y1 = 0;
          for (const Vec2& c : q.screen)
            x0 = std::min(x0, c.x), x1 = std::max(x1, c.x), y0 = std::min(y0, 64 - c.y), y1 = std::max(y1, 64 - c.y);
          const float mx = static_cast<float>(r.x) + r.w / 2.0f, my = static_cast<float>(r.y) + r.h / 2.0f;
          if (mx > x0 && mx < x1 && my > y0 && my < y1 && !plan.Touches(q, r)) ++skipped;
        }
      }
    }
    EXPECT_GT(skipped, 3) << row.name;
  }
}

}  // namespace
}  // namespace bt::test
