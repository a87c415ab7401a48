/*
 * Draws small scenes and reads single pixels back to check canvas order, hierarchy order and mask
 * clipping. The sample points are chosen so that each lies in a region where exactly one rule
 * decides the colour. The data test instantiates a JSON template and compares the component fields
 * with the text, then does the same with wrong values and looks for the messages in the log. The
 * last test checks the screen points reported for UI rectangles and world sprites.
 */
#include <gtest/gtest.h>

#include "platform/draw/SortingGroup.h"
#include "platform/draw/SpriteMask.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/engine/Template.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiFixture.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiMask.h"
#include "platform/ui/UiRect.h"

namespace bt::test {
namespace {

TEST(UiDrawing, CanvasDrawsOverTheWorldInOrderAndHierarchy) {
  UiScene s;
  UiImage* under = s.Image("under", {20, 20}, {0, 0}, "red");
  s.Image("over", {10, 10}, {0, 0}, "green");
  EXPECT_TRUE(Near(s.At(32, 32), kGreen)) << "later in hierarchy is over";
  // Red covers pixels 22 to 41 and green 27 to 36, so 24 shows red alone and 20 the blue
  // background.
  EXPECT_TRUE(Near(s.At(24, 32), kRed));
  EXPECT_TRUE(Near(s.At(20, 32), kBlue));
  under->color = {1, 1, 1, 0.5f};
  // Half of red over blue gives about 128 in both channels; the tolerance of 3 allows for
  // rounding.
  EXPECT_TRUE(Near(s.At(24, 32), {128, 0, 128, 255}, 3)) << s.At(24, 32);
  // A second canvas with a higher order draws over the first.
  SceneObject* top = s.t->CreateObject("Top");
  auto* c2 = top->AddComponent<Canvas>();
  c2->referenceResolution = {64, 64};
  c2->sortingOrder = 1;
  s.Image("cover", {64, 64}, {0, 0}, nullptr, top)->color = {0, 0, 0, 1};
  EXPECT_TRUE(Near(s.At(32, 32), {0, 0, 0, 255}));
  // The sorting order outranks creation order: at -1 the later canvas falls behind the first one,
  // and its black cover no longer hides the green.
  c2->sortingOrder = -1;
  EXPECT_TRUE(Near(s.At(32, 32), kGreen));
}

TEST(UiDrawing, MaskClipsChildrenAndNotEqualDrawsOnlyOutside) {
  UiScene s;
  // The mask's shape: the left half of a 16x16 rectangle (pixels 24..31).
  UiImage* maskImg = s.Image("mask", {16, 16}, {0, 0}, "lefthalf");
  SceneObject* maskObj = maskImg->GameObject();
  maskObj->AddComponent<UiMask>()->showMaskGraphic = false;
  s.Image("inside", {40, 16}, {0, 0}, "red", maskObj);
  // This strip is 8 high and covers rows 28 to 35, while the red one covers 24 to 39. Samples at
  // row 36 therefore meet only the red image, and samples at row 32 meet both.
  auto* invert = s.Image<UiTestInvertImage>("outside", {40, 8}, {0, 0}, "green", maskObj);
  EXPECT_TRUE(Near(s.At(27, 36), kRed)) << "inside the mask";
  EXPECT_TRUE(Near(s.At(36, 36), kBlue)) << "clipped: the mask's clear half";
  EXPECT_TRUE(Near(s.At(14, 36), kBlue)) << "clipped: beyond the mask";
  EXPECT_TRUE(Near(s.At(27, 32), kRed)) << "the inverted image is not drawn inside";
  EXPECT_TRUE(Near(s.At(36, 32), kGreen)) << "the inverted image outside the shape";
  EXPECT_TRUE(Near(s.At(14, 32), kGreen));
  // The depth counts the masks above the image, and there is one.
  EXPECT_EQ(invert->MaskDepth(), 1);
  // Below the mask's subtree nothing is clipped any more.
  s.Image("after", {4, 4}, {-28, -28}, "red");
  // The 4x4 image is centred at 32 - 28 = 4 and covers pixels 2 to 5, far from the mask's shape.
  EXPECT_TRUE(Near(s.At(5, 5), kRed));
  maskObj->GetComponent<UiMask>()->showMaskGraphic = true;
  maskImg->color = {1, 1, 0, 1};
  // The red child covers the mask's picture at this pixel and has to go before the yellow can be
  // seen. The inverted image does not reach row 36.
  s.t->Destroy(s.t->Find("inside"));
  EXPECT_TRUE(Near(s.At(27, 36), {255, 255, 0, 255})) << "the mask's own picture";
}

TEST(UiDrawing, NestedMasksClipToBothShapes) {
  UiScene s;
  UiImage* outer = s.Image("outer", {32, 32}, {0, 0}, nullptr);  // pixels 16..47
  outer->GameObject()->AddComponent<UiMask>()->showMaskGraphic = false;
  UiImage* inner = s.Image("inner", {32, 32}, {16, 0}, nullptr, outer->GameObject());  // 32..63
  inner->GameObject()->AddComponent<UiMask>()->showMaskGraphic = false;
  // The offset of -16 cancels the inner mask's +16, so the fill covers the whole screen and only
  // the masks can limit it. They overlap in pixels 32 to 47: 40 lies in both, 52 only in the inner
  // one and 24 only in the outer one.
  s.Image("fill", {64, 64}, {-16, 0}, "red", inner->GameObject());
  EXPECT_TRUE(Near(s.At(40, 32), kRed));
  EXPECT_TRUE(Near(s.At(52, 32), kBlue)) << "outside the outer mask";
  EXPECT_TRUE(Near(s.At(24, 32), kBlue)) << "outside the inner mask";
}

TEST(UiData, EveryDrawingComponentReadsItsFields) {
  UiScene s;
  std::string error;
  // The values differ from one field to the next, so a field read into the wrong place shows up.
  // Objects that are referred to carry an id, which a "ref" elsewhere in the same text names.
  auto tmpl = Template::FromText(R"({"root": {"name": "Root", "children": [
      {"id": "cam", "name": "Cam", "components": [{"type": "Camera", "orthographicSize": 3, "backgroundColor": "#ff0000"}]},
      {"name": "Group", "components": [{"type": "SortingGroup", "sortingOrder": 4}]},
      {"name": "Mask", "components": [{"type": "SpriteMask", "sprite": "Atlas/test#lefthalf", "alphaCutoff": 0.5}]},
      {"name": "Sprite", "components": [{"type": "SpriteRenderer", "sprite": "Atlas/test#red", "color": [1, 0.5, 0, 0.25],
        "maskInteraction": 2, "sortingOrder": -3, "flipX": true, "flipY": true, "material": "Sprites-Default"}]},
      {"name": "UI", "components": [{"type": "Canvas", "referenceResolution": [2048, 1536], "matchWidthOrHeight": 0.5,
        "worldCamera": {"ref": "cam"}, "sortingOrder": 7, "planeDistance": 50}, {"type": "UiRect"}], "children": [
        {"name": "Img", "components": [
          {"type": "UiRect", "anchorMin": [0, 0.25], "anchorMax": [1, 0.75], "pivot": [0, 1], "sizeDelta": [-20, 10],
           "anchoredPosition": [1, 2, 3]},
          {"type": "UiImage", "sprite": "Atlas/test#green", "color": "#00ff0080", "raycastTarget": false},
          {"type": "UiMask", "showMaskGraphic": false},
          {"type": "Button", "target": {"ref": "cam"}, "message": "M", "arg": 1.5, "interactable": false}]}]}]}})",
                                 "all.json", &error);
  ASSERT_NE(tmpl, nullptr) << error;
  SceneObject* root = s.t->Instantiate(tmpl.get());
  // The streamed front() is evaluated only when the assertion fails, so it is not called on an
  // empty log.
  ASSERT_TRUE(s.t.log.empty()) << s.t.log.front();
  auto* cam = root->FindChild("Cam")->GetComponent<Camera>();
  EXPECT_EQ(cam->orthographicSize, 3);
  EXPECT_EQ(cam->backgroundColor, Color(1, 0, 0, 1));
  EXPECT_EQ(root->FindChild("Group")->GetComponent<SortingGroup>()->sortingOrder, 4);
  auto* mask = root->FindChild("Mask")->GetComponent<SpriteMask>();
  EXPECT_EQ(mask->sprite->name, "lefthalf");
  EXPECT_EQ(mask->alphaCutoff, 0.5f);
  auto* sr = root->FindChild("Sprite")->GetComponent<SpriteRenderer>();
  EXPECT_EQ(sr->color, Color(1, 0.5f, 0, 0.25f));
  EXPECT_EQ(sr->maskInteraction, MaskInteraction::VisibleOutsideMask);
  EXPECT_EQ(sr->sortingOrder, -3);
  EXPECT_TRUE(sr->flipX && sr->flipY);
  EXPECT_EQ(sr->material->name, "Sprites-Default");
  SceneObject* ui = root->FindChild("UI");
  auto* cv = ui->GetComponent<Canvas>();
  EXPECT_EQ(cv->referenceResolution, Vec2(2048, 1536));
  EXPECT_EQ(cv->matchWidthOrHeight, 0.5f);
  // The same reference "cam" gives a Camera component here and a scene object for the button's
  // target further down; the type of the field decides.
  EXPECT_EQ(cv->worldCamera.Get(), cam);
  EXPECT_EQ(cv->sortingOrder, 7);
  EXPECT_EQ(cv->planeDistance, 50);
  SceneObject* imgObj = ui->FindChild("Img");
  auto* r = imgObj->GetComponent<UiRect>();
  EXPECT_EQ(r->anchorMin, Vec2(0, 0.25f));
  EXPECT_EQ(r->anchorMax, Vec2(1, 0.75f));
  EXPECT_EQ(r->pivot, Vec2(0, 1));
  EXPECT_EQ(r->sizeDelta, Vec2(-20, 10));
  // The third number of anchoredPosition is the z coordinate.
  EXPECT_EQ(r->AnchoredPosition3D(), Vec3(1, 2, 3));
  auto* img = imgObj->GetComponent<UiImage>();
  EXPECT_EQ(img->sprite->name, "green");
  // The last two hex digits of #00ff0080 are the alpha: 0x80 is 128 of 255.
  EXPECT_NEAR(img->color.a, 128 / 255.0f, 1e-6);
  EXPECT_FALSE(img->raycastTarget);
  EXPECT_FALSE(imgObj->GetComponent<UiMask>()->showMaskGraphic);
  auto* b = imgObj->GetComponent<Button>();
  EXPECT_EQ(b->target.Get(), cam->GameObject());
  EXPECT_EQ(b->message, "M");
  EXPECT_EQ(std::get<float>(b->arg), 1.5f);
  EXPECT_FALSE(b->interactable);

  auto bad = Template::FromText(R"({"root": {"name": "B", "components": [
      {"type": "SpriteRenderer", "maskInteraction": 3}, {"type": "Canvas", "matchWidthOrHeight": 2},
      {"type": "Button", "arg": [1]}, {"type": "UiImage", "material": {"ints": {"_StencilComp": "six"}}}]}})",
                                "bad.json", &error);
  // Wrong field values do not make the template itself fail. They are reported when it is
  // instantiated, so a template is expected here as well.
  ASSERT_NE(bad, nullptr) << error;
  s.t.log.clear();
  s.t->Instantiate(bad.get());
  EXPECT_TRUE(s.t.Logged("bad.json"));
  // Each of the four components holds one wrong value, and a message is expected for all of them:
  // the first mistake must not hide the later ones.
  EXPECT_TRUE(s.t.Logged("maskInteraction"));
  EXPECT_TRUE(s.t.Logged("matchWidthOrHeight"));
  EXPECT_TRUE(s.t.Logged("expected a number, true/false, a string or null"));
  EXPECT_TRUE(s.t.Logged("material property '_StencilComp' must be a whole number"));
}

TEST(ScreenPoint, CentreOfUiRectsAndSprites) {
  UiScene s;
  UiImage* img = s.Image("i", {10, 20}, {5, -6}, "red");
  // With the pivot at the lower left corner, the anchored position (5, -6) is that corner. The
  // centre lies half the size further on, at +5 and +10, which gives (42, 36).
  img->GameObject()->GetComponent<UiRect>()->pivot = {0, 0};
  auto p = ScreenPointOfObject(img->GameObject());
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->x, 32 + 5 + 5, 1e-3);
  EXPECT_NEAR(p->y, 32 - 6 + 10, 1e-3);
  SceneObject* world = s.t->CreateObject("sprite");
  world->SetLocalPosition({1, -1, 0});
  world->AddComponent<SpriteRenderer>()->sprite = s.Get("red");
  p = ScreenPointOfObject(world);
  ASSERT_TRUE(p);
  // One world unit is 16 pixels here, so (1, -1) lands at 32 + 16 = 48 and 32 - 16 = 16.
  EXPECT_NEAR(p->x, 48, 1e-3);
  EXPECT_NEAR(p->y, 16, 1e-3);
}

}  // namespace
}  // namespace bt::test
