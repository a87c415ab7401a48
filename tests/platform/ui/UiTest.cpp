#include <gtest/gtest.h>

#include "platform/draw/DrawFixture.h"
#include "platform/draw/DrawCollector.h"
#include "platform/draw/SortingGroup.h"
#include "platform/draw/SpriteMask.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/engine/SceneLoader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/UiMask.h"
#include "platform/ui/UiRect.h"

namespace bt::test {
namespace {

// An image drawn only outside the mask that covers it.
class UiTestInvertImage : public UiImage {
  BT_COMPONENT(UiTestInvertImage)
 public:
  std::shared_ptr<Material> MaterialForRendering() override {
    auto m = UiImage::MaterialForRendering();
    m->SetInt("_StencilComp", 6);
    return m;
  }
};
BT_REGISTER_COMPONENT(UiTestInvertImage);
void UiTestInvertImage::Describe(Schema<UiTestInvertImage>& s) { UiImage::DescribeImage(s); }

class UiTestClicks : public Behaviour {
  BT_COMPONENT(UiTestClicks)
 public:
  int clicks = 0;
  int last = -1;
  void Clicked(int n) {
    ++clicks;
    last = n;
  }
};
BT_REGISTER_COMPONENT(UiTestClicks);
void UiTestClicks::Describe(Schema<UiTestClicks>& s) { s.Message("Clicked", &UiTestClicks::Clicked); }

// A 64x64 canvas on a 64x64 screen: one canvas unit a pixel, canvas (0, 0) at the screen centre.
struct UiScene : DrawScene {
  UiScene() {
    canvasObj = t->CreateObject("Canvas");
    canvas = canvasObj->AddComponent<Canvas>();
    canvas->referenceResolution = {64, 64};
    canvasObj->AddComponent<UiRect>();
  }
  template <class T = UiImage>
  T* Image(const std::string& name, Vec2 size, Vec2 pos, const char* sprite, SceneObject* parent = nullptr) {
    SceneObject* o = t->CreateObject(name, parent ? parent : canvasObj);
    auto* r = o->AddComponent<UiRect>();
    r->SetSize(size);
    r->SetAnchoredPosition(pos);
    auto* img = o->AddComponent<T>();
    if (sprite) img->sprite = Get(sprite);
    return img;
  }
  void Tap(Vec2 at, Vec2 release) {
    t->GetInput().Queue(Input::EventKind::Down, at);
    t.Frames(1);
    t->GetInput().Queue(Input::EventKind::Up, release);
    t.Frames(1);
  }
  SceneObject* canvasObj;
  Canvas* canvas;
};

TEST(Canvas, ScalesFromTheReferenceResolution) {
  const struct {
    int w, h;
    float match, scale, cw, ch;
  } rows[] = {
      {1920, 1080, 0, 1, 1920, 1080},       {1920, 1080, 1, 1, 1920, 1080},
      {2048, 1536, 1, 1536.0f / 1080, 1440, 1080}, {2048, 1536, 0, 2048.0f / 1920, 1920, 1440},
      {960, 540, 0.5f, 0.5f, 1920, 1080},   {3840, 1080, 0.5f, std::sqrt(2.0f), 3840 / std::sqrt(2.0f), 1080 / std::sqrt(2.0f)},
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

TEST(Canvas, ImagesLandWhereTheirRectanglesSayOnBothScreens) {
  UiScene s;
  s.canvas->referenceResolution = {1920, 1080};
  s.canvas->matchWidthOrHeight = 1;
  // A 100x100 image anchored to the top-right corner, 50 units in from both edges.
  UiImage* img = s.Image("corner", {100, 100}, {-100, -100}, "red");
  UiRect* r = img->GameObject()->GetComponent<UiRect>();
  r->anchorMin = r->anchorMax = {1, 1};
  r->SetAnchoredPosition({-100, -100});
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{2048, 1536}}) {
    s.t->SetScreenSize(w, h);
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
  DrawCollector::LayoutUi(*s.t);
  const Vec3 viaWorld = s.camera->WorldToScreen(img->GameObject()->Position());
  ASSERT_TRUE(screen);
  EXPECT_NEAR(viaWorld.x, screen->x, 1e-3);
  EXPECT_NEAR(viaWorld.y, screen->y, 1e-3);
  EXPECT_NEAR(viaWorld.z, s.canvas->planeDistance, 1e-3);
  // World-space quads under the canvas land where their world position shows (the canvas's scale applies
  // to them as to everything under it: 4 units are 4 pixels here).
  auto* wq = s.t->CreateObject("fx", s.canvasObj)->AddComponent<UiTestWorldQuad>();
  wq->GameObject()->SetLocalPosition({20, -20, 0});
  wq->size = 4;
  EXPECT_TRUE(Near(s.At(52, 12), kRed)) << s.At(52, 12);
  EXPECT_TRUE(Near(s.At(56, 12), kBlue));
}

TEST(UiRect, AnchorsSizesAndDirectMoves) {
  UiScene s;
  SceneObject* panel = s.t->CreateObject("panel", s.canvasObj);
  auto* pr = panel->AddComponent<UiRect>();
  pr->SetSize({40, 20});
  SceneObject* child = s.t->CreateObject("child", panel);
  auto* cr = child->AddComponent<UiRect>();
  cr->anchorMin = {0, 0};
  cr->anchorMax = {1, 1};
  cr->sizeDelta = {-10, 0};  // stretched, 5 in from left and right
  EXPECT_EQ(cr->GetSize(), Vec2(30, 20));
  cr->SetSize({36, 24});
  EXPECT_EQ(cr->sizeDelta, Vec2(-4, 4)) << "SetSize keeps the anchors";
  pr->SetSize({50, 20});
  EXPECT_EQ(cr->GetSize(), Vec2(46, 24)) << "a stretched child follows its parent";

  auto* corner = s.t->CreateObject("corner", panel)->AddComponent<UiRect>();
  corner->anchorMin = corner->anchorMax = {0, 1};
  corner->pivot = {0, 1};
  corner->SetSize({4, 4});
  corner->SetAnchoredPosition3D({2, -3, 7});
  EXPECT_EQ(corner->GameObject()->LocalPosition(), Vec3(-25 + 2, 10 - 3, 7));
  // A tween moving the object directly moves the anchored position with it.
  corner->GameObject()->SetLocalPosition({-20, 0, 7});
  corner->Layout();
  EXPECT_EQ(corner->AnchoredPosition(), Vec2(5, -10));
  corner->SetAnchoredPosition({1, 1});
  EXPECT_EQ(corner->AnchoredPosition3D(), Vec3(1, 1, 7)) << "z kept";

  // Moved to another parent keeping its place on the screen, it stays there.
  SceneObject* other = s.t->CreateObject("other", s.canvasObj);
  auto* otherRect = other->AddComponent<UiRect>();
  otherRect->SetSize({10, 10});
  otherRect->SetAnchoredPosition({12, 0});
  const auto before = ScreenPointOfObject(corner->GameObject());
  corner->GameObject()->SetParent(other, true);
  const auto after = ScreenPointOfObject(corner->GameObject());
  ASSERT_TRUE(before && after);
  EXPECT_NEAR(after->x, before->x, 1e-4);
  EXPECT_NEAR(after->y, before->y, 1e-4);
}

TEST(UiImage, SetNativeSizeTakesTheSpritePixels) {
  UiScene s;
  UiImage* img = s.Image("i", {3, 3}, {0, 0}, "green");
  img->SetNativeSize();
  EXPECT_EQ(img->GameObject()->GetComponent<UiRect>()->GetSize(), Vec2(16, 16));
}

TEST(UiDrawing, CanvasDrawsOverTheWorldInOrderAndHierarchy) {
  UiScene s;
  UiImage* under = s.Image("under", {20, 20}, {0, 0}, "red");
  s.Image("over", {10, 10}, {0, 0}, "green");
  EXPECT_TRUE(Near(s.At(32, 32), kGreen)) << "later in hierarchy is over";
  EXPECT_TRUE(Near(s.At(24, 32), kRed));
  EXPECT_TRUE(Near(s.At(20, 32), kBlue));
  under->color = {1, 1, 1, 0.5f};
  EXPECT_TRUE(Near(s.At(24, 32), {128, 0, 128, 255}, 3)) << s.At(24, 32);
  // A second canvas with a higher order draws over the first.
  SceneObject* top = s.t->CreateObject("Top");
  auto* c2 = top->AddComponent<Canvas>();
  c2->referenceResolution = {64, 64};
  c2->sortingOrder = 1;
  s.Image("cover", {64, 64}, {0, 0}, nullptr, top)->color = {0, 0, 0, 1};
  EXPECT_TRUE(Near(s.At(32, 32), {0, 0, 0, 255}));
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
  auto* invert = s.Image<UiTestInvertImage>("outside", {40, 8}, {0, 0}, "green", maskObj);
  EXPECT_TRUE(Near(s.At(27, 36), kRed)) << "inside the mask";
  EXPECT_TRUE(Near(s.At(36, 36), kBlue)) << "clipped: the mask's clear half";
  EXPECT_TRUE(Near(s.At(14, 36), kBlue)) << "clipped: beyond the mask";
  EXPECT_TRUE(Near(s.At(27, 32), kRed)) << "the inverted image is not drawn inside";
  EXPECT_TRUE(Near(s.At(36, 32), kGreen)) << "the inverted image outside the shape";
  EXPECT_TRUE(Near(s.At(14, 32), kGreen));
  EXPECT_EQ(invert->MaskDepth(), 1);
  // Below the mask's subtree nothing is clipped any more.
  s.Image("after", {4, 4}, {-28, -28}, "red");
  EXPECT_TRUE(Near(s.At(5, 5), kRed));
  maskObj->GetComponent<UiMask>()->showMaskGraphic = true;
  maskImg->color = {1, 1, 0, 1};
  s.t->Destroy(s.t->Find("inside"));
  EXPECT_TRUE(Near(s.At(27, 36), {255, 255, 0, 255})) << "the mask's own picture";
}

TEST(UiDrawing, NestedMasksClipToBothShapes) {
  UiScene s;
  UiImage* outer = s.Image("outer", {32, 32}, {0, 0}, nullptr);  // pixels 16..47
  outer->GameObject()->AddComponent<UiMask>()->showMaskGraphic = false;
  UiImage* inner = s.Image("inner", {32, 32}, {16, 0}, nullptr, outer->GameObject());  // 32..63
  inner->GameObject()->AddComponent<UiMask>()->showMaskGraphic = false;
  s.Image("fill", {64, 64}, {-16, 0}, "red", inner->GameObject());
  EXPECT_TRUE(Near(s.At(40, 32), kRed));
  EXPECT_TRUE(Near(s.At(52, 32), kBlue)) << "outside the outer mask";
  EXPECT_TRUE(Near(s.At(24, 32), kBlue)) << "outside the inner mask";
}

TEST(Button, TapSendsTheMessageOnceWithItsArgument) {
  UiScene s;
  UiInput::Install(*s.t);
  auto* clicks = s.t->CreateObject("receiver")->AddComponent<UiTestClicks>();
  UiImage* img = s.Image("btn", {20, 20}, {0, 0}, "red");
  auto* b = img->GameObject()->AddComponent<Button>();
  b->target = clicks->GameObject();
  b->message = "Clicked";
  b->arg = 7;
  s.t->GetInput().Queue(Input::EventKind::Down, {32, 32});
  s.t.Frames(3);
  EXPECT_EQ(clicks->clicks, 0) << "a press alone is no click";
  s.t->GetInput().Queue(Input::EventKind::Up, {33, 30});
  s.t.Frames(3);
  EXPECT_EQ(clicks->clicks, 1);
  EXPECT_EQ(clicks->last, 7);

  s.Tap({32, 32}, {60, 60});
  EXPECT_EQ(clicks->clicks, 1) << "released elsewhere";
  s.Tap({60, 60}, {32, 32});
  EXPECT_EQ(clicks->clicks, 1) << "pressed elsewhere";
  b->interactable = false;
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 1) << "not interactable";
  b->interactable = true;
  // A touch on a child image reaches the button above it.
  s.Image("label", {4, 4}, {0, 0}, "green", img->GameObject());
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 2);
}

TEST(Button, TouchTargetAboveBlocksTheButtonUntilItStopsBeingOne) {
  UiScene s;
  UiInput::Install(*s.t);
  auto* clicks = s.t->CreateObject("receiver")->AddComponent<UiTestClicks>();
  auto* b = s.Image("btn", {20, 20}, {0, 0}, "red")->GameObject()->AddComponent<Button>();
  b->target = clicks->GameObject();
  b->message = "Clicked";
  UiImage* notTouch = s.Image("notTouch", {64, 64}, {0, 0}, nullptr);
  notTouch->color = {0, 0, 0, 0};
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 0) << "an invisible touch target still blocks";
  notTouch->SetRaycastTarget(false);
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 1);
  notTouch->SetRaycastTarget(true);
  notTouch->GameObject()->SetActive(false);
  s.Tap({32, 32}, {32, 32});
  EXPECT_EQ(clicks->clicks, 2) << "an inactive blocker blocks nothing";
}

TEST(Button, MaskClipsTouchesAndButtonsLoadFromDataFiles) {
  UiScene s;
  UiInput::Install(*s.t);
  std::string error;
  auto tmpl = Template::FromText(R"({"root": {"name": "Panel", "components": [
      {"type": "Canvas", "referenceResolution": [64, 64]}, {"type": "UiRect"}], "children": [
      {"id": "recv", "name": "recv", "components": [{"type": "UiTestClicks"}]},
      {"name": "window", "components": [{"type": "UiRect", "sizeDelta": [20, 20]}, {"type": "UiImage"}, {"type": "UiMask"}],
       "children": [{"name": "digit", "components": [
          {"type": "UiRect", "sizeDelta": [40, 10], "anchoredPosition": [10, 0]},
          {"type": "UiImage", "sprite": "Atlas/test#red"},
          {"type": "Button", "target": {"ref": "recv"}, "message": "Clicked", "arg": 4}]}]}]}})",
                                 "panel.json", &error);
  ASSERT_NE(tmpl, nullptr) << error;
  SceneObject* panel = s.t->Instantiate(tmpl.get());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(s.t.log.empty()) << s.t.log.front();
  auto* clicks = panel->FindChild("recv")->GetComponent<UiTestClicks>();
  s.Tap({52, 32}, {52, 32});  // on the digit but outside the window's mask
  EXPECT_EQ(clicks->clicks, 0);
  s.Tap({40, 32}, {40, 32});
  EXPECT_EQ(clicks->clicks, 1);
  EXPECT_EQ(clicks->last, 4);
}

TEST(UiData, EveryDrawingComponentReadsItsFields) {
  UiScene s;
  std::string error;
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
  EXPECT_EQ(cv->worldCamera.Get(), cam);
  EXPECT_EQ(cv->sortingOrder, 7);
  EXPECT_EQ(cv->planeDistance, 50);
  SceneObject* imgObj = ui->FindChild("Img");
  auto* r = imgObj->GetComponent<UiRect>();
  EXPECT_EQ(r->anchorMin, Vec2(0, 0.25f));
  EXPECT_EQ(r->anchorMax, Vec2(1, 0.75f));
  EXPECT_EQ(r->pivot, Vec2(0, 1));
  EXPECT_EQ(r->sizeDelta, Vec2(-20, 10));
  EXPECT_EQ(r->AnchoredPosition3D(), Vec3(1, 2, 3));
  auto* img = imgObj->GetComponent<UiImage>();
  EXPECT_EQ(img->sprite->name, "green");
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
  ASSERT_NE(bad, nullptr) << error;
  s.t.log.clear();
  s.t->Instantiate(bad.get());
  EXPECT_TRUE(s.t.Logged("bad.json"));
  EXPECT_TRUE(s.t.Logged("maskInteraction"));
  EXPECT_TRUE(s.t.Logged("matchWidthOrHeight"));
  EXPECT_TRUE(s.t.Logged("expected a number, true/false, a string or null"));
  EXPECT_TRUE(s.t.Logged("material property '_StencilComp' must be a whole number"));
}

TEST(ScreenPoint, CentreOfUiRectsAndSprites) {
  UiScene s;
  UiImage* img = s.Image("i", {10, 20}, {5, -6}, "red");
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
  EXPECT_NEAR(p->x, 48, 1e-3);
  EXPECT_NEAR(p->y, 16, 1e-3);
}

}  // namespace
}  // namespace bt::test
