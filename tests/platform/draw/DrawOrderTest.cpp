/*
 * Builds small scenes, draws them and compares single pixels with expected colours, to pin down
 * placement, tint, blending, sorting, masks and screenshots. Each test, and each table row, starts
 * from a new DrawScene, puts sprites in it through AddSprite and reads pixels back. The renderers
 * stay in hand and are changed between reads, so an expectation depends on every change made
 * before it in the same test. The background is blue, so a blue pixel means that no sprite shows
 * there.
 */
#include <gtest/gtest.h>

#include "platform/draw/DrawFixture.h"
#include "platform/draw/Png.h"
#include "platform/draw/SortingGroup.h"
#include "platform/draw/SpriteAtlas.h"
#include "platform/draw/SpriteMask.h"
#include "platform/draw/SpriteRenderer.h"

namespace bt::test {
namespace {

// The object takes its sprite's name, which the screenshot test relies on when it looks up "red"
// again. The position is local, so under a parent it counts from the parent.
SpriteRenderer* AddSprite(DrawScene& s, const std::string& sprite, Vec3 pos, int order = 0,
                          SceneObject* parent = nullptr) {
  SceneObject* o = s.t->CreateObject(sprite, parent);
  o->SetLocalPosition(pos);
  auto* r = o->AddComponent<SpriteRenderer>();
  r->sprite = s.Get(sprite);
  r->sortingOrder = order;
  return r;
}

TEST(Drawing, SpriteShowsItsColourOnlyWhereItIs) {
  DrawScene s;
  AddSprite(s, "red", {0, 0, 0});
  // 1 unit = 16 px around the centre (32, 32): pixels 24..39.
  EXPECT_TRUE(Near(s.At(32, 32), kRed)) << s.At(32, 32);
  EXPECT_TRUE(Near(s.At(24, 24), kRed));
  EXPECT_TRUE(Near(s.At(39, 39), kRed));
  EXPECT_TRUE(Near(s.At(23, 32), kBlue)) << "background outside the sprite";
  EXPECT_TRUE(Near(s.At(40, 32), kBlue));
}

TEST(Drawing, ColourTintScaleRotationAndFlip) {
  DrawScene s;
  SpriteRenderer* r = AddSprite(s, "lefthalf", {0, 0, 0});
  r->color = {1, 1, 0, 1};  // white tinted yellow
  // At one unit the opaque half covers pixels 24 to 31 and the clear half 32 to 39, so 27 and 36
  // each sit well inside one half, away from the edge.
  EXPECT_TRUE(Near(s.At(27, 32), {255, 255, 0, 255})) << s.At(27, 32);
  EXPECT_TRUE(Near(s.At(36, 32), kBlue)) << "the clear half";
  r->flipX = true;
  EXPECT_TRUE(Near(s.At(27, 32), kBlue));
  EXPECT_TRUE(Near(s.At(36, 32), {255, 255, 0, 255}));
  // The flip is undone first: a flip and a half-turn together would bring the opaque half back to
  // the left.
  r->flipX = false;
  r->GameObject()->SetLocalEulerAngles({0, 0, 180});  // half-turn: the opaque half goes right
  EXPECT_TRUE(Near(s.At(36, 32), {255, 255, 0, 255}));
  r->GameObject()->SetLocalEulerAngles({});
  r->GameObject()->SetLocalScale({2, 2, 1});  // 32 px: opaque from 16 to 31
  EXPECT_TRUE(Near(s.At(17, 32), {255, 255, 0, 255}));
  EXPECT_TRUE(Near(s.At(33, 32), kBlue));
}

TEST(Drawing, MagnifiedSpritesAreSmoothWithoutDarkFringes) {
  DrawScene s;
  SpriteRenderer* r = AddSprite(s, "lefthalf", {0, 0, 0});
  r->GameObject()->SetLocalScale({4, 4, 1});  // 64 px: the opaque half ends at x = 32
  bool between = false;
  for (int x = 24; x < 40; ++x) {
    const Rgba c = s.At(x, 32);
    // Blue is 255 in the white and in the background, so any correct mix of the two keeps it
    // there. Mixing in the black of a clear texel would pull it down.
    EXPECT_GE(c.b, 250) << "white over blue never darkens, at x " << x << ": " << c;
    EXPECT_EQ(c.r, c.g) << x;
    // The margins of 10 leave out pixels that are plain blue or plain white, so one true mixture
    // must exist.
    between = between || (c.r > 10 && c.r < 245);
  }
  EXPECT_TRUE(between) << "the edge is blended, not a hard step";
  EXPECT_TRUE(Near(s.At(8, 32), kWhite));
  EXPECT_TRUE(Near(s.At(56, 32), kBlue));
}

TEST(Drawing, HalfTransparentQuadBlendsOverTheOneBelow) {
  DrawScene s;
  AddSprite(s, "green", {0, 0, 0}, 0);
  AddSprite(s, "half", {0, 0, 0}, 1);
  const Rgba c = s.At(32, 32);
  // Half-transparent white over green (0, 255, 0) lifts red and blue to about 128 and leaves green
  // at 255.
  EXPECT_TRUE(Near(c, {128, 255, 128, 255}, 3)) << c;
  // Colour alpha multiplies the texel's; below zero it shows nothing.
  auto* tinted = AddSprite(s, "red", {0, 0, 0}, 2);
  tinted->color = {1, 1, 1, 0.5f};
  // Red at half strength over (128, 255, 128): (255 + 128) / 2 is 191, 255 / 2 is 128 and 128 / 2
  // is 64.
  EXPECT_TRUE(Near(s.At(32, 32), {191, 128, 64, 255}, 3)) << s.At(32, 32);
  tinted->color = {1, 1, 1, -0.2f};
  EXPECT_TRUE(Near(s.At(32, 32), c, 1));
}

// Each row builds two overlapping sprites and says which one shows on top.
TEST(Drawing, SortingDecidesWhichSpriteIsOnTop) {
  struct Row {
    const char* what;
    int redOrder, greenOrder;
    float redZ, greenZ;
    bool redFirstInHierarchy;
    int groupOrder;  // >= 0: green sits in a sorting group of that order
    Rgba top;
  };
  // A smaller z is nearer. In the group rows, green's own order is not compared with red's 3:
  // green at -10 wins through its group's 5, and green at 100 loses through its group's 2.
  const Row rows[] = {
      {"higher order wins over hierarchy", 1, 0, 0, 0, true, -1, kRed},
      {"lower order loses though later", 0, -1, 0, 0, true, -1, kRed},
      {"same order: nearer z on top", 0, 0, -1, 0, true, -1, kRed},
      {"same order and z: later in hierarchy", 0, 0, 0, 0, true, -1, kGreen},
      {"same order and z: later in hierarchy (swapped)", 0, 0, 0, 0, false, -1, kRed},
      {"group order stands for the whole group", 3, -10, 0, 0, false, 5, kGreen},
      {"group below a loose sprite", 3, 100, 0, 0, false, 2, kRed},
  };
  for (const Row& row : rows) {
    DrawScene s;
    SceneObject* groupObj = nullptr;
    if (row.groupOrder >= 0) {
      groupObj = s.t->CreateObject("group");
      groupObj->AddComponent<SortingGroup>()->sortingOrder = row.groupOrder;
    }
    // Creation order is hierarchy order here, so the two calls are kept as lambdas and run in
    // either order. Without a group, groupObj is null and green has no parent.
    auto addRed = [&] { AddSprite(s, "red", {0, 0, row.redZ}, row.redOrder); };
    auto addGreen = [&] { AddSprite(s, "green", {0, 0, row.greenZ}, row.greenOrder, groupObj); };
    if (row.redFirstInHierarchy) {
      addRed();
      addGreen();
    } else {
      addGreen();
      addRed();
    }
    EXPECT_TRUE(Near(s.At(32, 32), row.top)) << row.what << ": got " << s.At(32, 32);
  }
}

TEST(Drawing, SortingGroupKeepsItsRenderersTogether) {
  DrawScene s;
  SceneObject* g = s.t->CreateObject("character");
  g->AddComponent<SortingGroup>()->sortingOrder = 1;
  // If this 10 were compared with the loose red's 5, green would be on top in the first check.
  AddSprite(s, "green", {0, 0, 0}, 10, g);  // a body part above the next one inside the group
  AddSprite(s, "half", {0, 0, 0}, 0, g);
  AddSprite(s, "red", {0, 0, 0}, 5);  // loose, order 5 > group's 1: above the whole group
  EXPECT_TRUE(Near(s.At(32, 32), kRed));
  g->GetComponent<SortingGroup>()->sortingOrder = 6;
  // The half-transparent sprite is below green in the group. Above it, the pixel would be (128,
  // 255, 128).
  EXPECT_TRUE(Near(s.At(32, 32), kGreen)) << "inside the group the higher renderer order is on top";
}

TEST(Drawing, SpriteMaskShowsInsideAndOutside) {
  DrawScene s;
  SceneObject* m = s.t->CreateObject("mask");
  // The mask's opaque half covers pixels 24 to 31. Red spans 24 to 39, green 40 to 55 and the
  // half-transparent sprite 8 to 23, so each check below hits one sprite only.
  m->AddComponent<SpriteMask>()->sprite = s.Get("lefthalf");
  AddSprite(s, "red", {0, 0, 0})->maskInteraction = MaskInteraction::VisibleInsideMask;
  AddSprite(s, "green", {1, 0, 0})->maskInteraction = MaskInteraction::VisibleOutsideMask;
  AddSprite(s, "half", {-1, 0, 0});  // no interaction: drawn where it is
  EXPECT_TRUE(Near(s.At(27, 32), kRed)) << "inside the mask's opaque half";
  EXPECT_TRUE(Near(s.At(36, 32), kBlue)) << "red outside the mask is hidden";
  EXPECT_TRUE(Near(s.At(44, 32), kGreen)) << "green outside the mask";
  EXPECT_TRUE(Near(s.At(17, 32), {128, 128, 255, 255}, 3)) << s.At(17, 32);
}

TEST(Drawing, InactiveAndDisabledDrawNothingAndNoCameraNoWorld) {
  DrawScene s;
  SpriteRenderer* r = AddSprite(s, "red", {0, 0, 0});
  r->SetEnabled(false);
  EXPECT_TRUE(Near(s.At(32, 32), kBlue));
  r->SetEnabled(true);
  r->GameObject()->SetActive(false);
  EXPECT_TRUE(Near(s.At(32, 32), kBlue));
  r->GameObject()->SetActive(true);
  // The sprite is active again by now, so black shows that the world was skipped, not that it was
  // empty.
  s.camera->GameObject()->SetActive(false);
  EXPECT_TRUE(Near(s.At(32, 32), {0, 0, 0, 255})) << "no camera: black, no world";
}

TEST(Drawing, ScreenshotWritesThePicture) {
  DrawScene s;
  AddSprite(s, "red", {0, 0, 0});
  const auto png = s.t.dir / "shot.png";
  ASSERT_TRUE(s.renderer.Screenshot(png));
  const auto back = LoadPng(png, nullptr);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 64);
  EXPECT_TRUE(Near(DrawScene::Pixel(*back, 32, 32), kRed));
  EXPECT_TRUE(Near(DrawScene::Pixel(*back, 2, 2), kBlue));
  EXPECT_TRUE(s.Get("red")->atlas->PageDecoded()) << "kept for the next screenshot of the same room";
  {
    // A frame that no longer draws from the page frees it before drawing.
    std::string error;
    // Loading the same manifest again gives a second atlas with a page of its own, so the two can
    // be asked separately whether they are decoded.
    auto other = SpriteAtlas::Load(s.t.dir / "res/Atlas/test.json", &error);
    ASSERT_NE(other, nullptr) << error;
    s.t->Find("red")->GetComponent<SpriteRenderer>()->sprite = other->Find("green");
    ASSERT_TRUE(s.renderer.Screenshot(png));
    EXPECT_FALSE(s.Get("red")->atlas->PageDecoded());
    EXPECT_TRUE(other->PageDecoded());
  }
  EXPECT_FALSE(s.renderer.Screenshot(s.t.dir / "no-such-dir" / "shot.png"));
  EXPECT_TRUE(s.t.Logged("screenshot not written"));
}

TEST(Drawing, RequestedScreenshotIsTakenInTheNextFramesDrawStep) {
  DrawScene s;
  s.renderer.Install();
  SpriteRenderer* r = AddSprite(s, "red", {0, 0, 0});
  const auto png = s.t.dir / "next.png";
  s.renderer.RequestScreenshot(png);
  EXPECT_FALSE(std::filesystem::exists(png));
  // The sprite changes after the request and before the frame. Green in the file therefore proves
  // that the picture was taken in the frame, not at the request.
  r->sprite = s.Get("green");
  s.t.Frames(1);
  ASSERT_TRUE(s.renderer.LastScreenshotOk());
  const auto back = LoadPng(png, nullptr);
  ASSERT_TRUE(back);
  EXPECT_TRUE(Near(DrawScene::Pixel(*back, 32, 32), kGreen));
}

}  // namespace
}  // namespace bt::test
