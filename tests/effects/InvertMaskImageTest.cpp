/*
 * Checks that InvertMaskImage draws where its mask is not. One test reads the stencil comparison
 * from the material handed out for rendering, also after that material is replaced or changed. The
 * other renders a small scene and samples pixels inside and outside the mask.
 */
#include <gtest/gtest.h>

#include <memory>

#include "effects/InvertMaskImage.h"
#include "platform/draw/DrawFixture.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiMask.h"
#include "platform/ui/UiRect.h"

namespace bt {
namespace {

using test::TestEngine;

TEST(InvertMaskImage, MaterialComparesNotEqualOnEveryFetch) {
  TestEngine t;
  auto* img = t->CreateObject("Hole")->AddComponent<InvertMaskImage>();
  // Fetching through the base type shows that code knowing just UiImage gets the inverted
  // comparison too.
  UiImage* asImage = img;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(asImage->MaterialForRendering());
    EXPECT_EQ(asImage->MaterialForRendering()->GetInt("_StencilComp"), 6) << "fetch " << i;
  }
  // The material is replaced (as the mask system does): the new one is set as well.
  auto replaced = std::make_shared<Material>("Replaced");
  // Starts from another value, so reading 6 proves that the fetch set it and not that the material
  // came that way.
  replaced->SetInt("_StencilComp", 8);
  img->SetMaterial(replaced);
  EXPECT_EQ(asImage->MaterialForRendering()->GetInt("_StencilComp"), 6);
  replaced->SetInt("_StencilComp", 3);
  EXPECT_EQ(asImage->MaterialForRendering()->GetInt("_StencilComp"), 6) << "a changed material is set again";
}

TEST(InvertMaskImage, DrawsOnlyOutsideItsMask) {
  test::DrawScene s;
  SceneObject* canvasObj = s.t->CreateObject("Canvas");
  canvasObj->AddComponent<Canvas>()->referenceResolution = {64, 64};
  canvasObj->AddComponent<UiRect>();
  // A 16x16 mask at the centre (pixels 24..39) over a full-screen dark cover with a hole.
  SceneObject* maskObj = s.t->CreateObject("Mask", canvasObj);
  maskObj->AddComponent<UiRect>()->SetSize({16, 16});
  maskObj->AddComponent<UiImage>();
  // The mask's own image is hidden; drawn, it would cover the background that the centre pixel has
  // to show.
  maskObj->AddComponent<UiMask>()->showMaskGraphic = false;
  // The cover must be a child of the mask to be affected by it, and at 64x64 it fills the whole
  // canvas.
  SceneObject* cover = s.t->CreateObject("Cover", maskObj);
  cover->AddComponent<UiRect>()->SetSize({64, 64});
  cover->AddComponent<InvertMaskImage>()->sprite = s.Get("red");
  // (32, 32) lies within pixels 24..39 on both axes; (4, 4) and (60, 50) lie outside.
  EXPECT_TRUE(test::Near(s.At(32, 32), test::kBlue)) << "the hole shows what is behind";
  EXPECT_TRUE(test::Near(s.At(4, 4), test::kRed)) << "the cover outside the mask";
  EXPECT_TRUE(test::Near(s.At(60, 50), test::kRed));
  EXPECT_EQ(cover->GetComponent<InvertMaskImage>()->MaterialForRendering()->GetInt("_StencilComp"), 6);
}

}  // namespace
}  // namespace bt
