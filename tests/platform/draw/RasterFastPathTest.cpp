#include <gtest/gtest.h>

#include "platform/draw/DrawCollector.h"
#include "platform/draw/DrawFixture.h"
#include "platform/draw/SoftwareRasterizer.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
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
      r->sprite = FindSprite(std::string("Atlas/grad#") + row.sprite);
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

}  // namespace
}  // namespace bt::test
