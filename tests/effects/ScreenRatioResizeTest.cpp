/*
 * Checks that a component rescales and moves a rectangle according to the shape of the screen. For
 * each row of settings and each screen class a new engine is started, the four vectors are set
 * before the first frame, and one frame later the scale and position are compared. The second test
 * sets the pad vectors on an object that has no rectangle, where nothing may change.
 */
#include <gtest/gtest.h>

#include "effects/LayoutFixture.h"
#include "effects/ScreenRatioResize.h"

namespace bt {
namespace {

using test::kScreens;
using test::LayoutTest;
using test::Ratio;
using test::TestEngine;

TEST_F(LayoutTest, ScreenRatioResizeOnPadAndTallScreens) {
  // Each row: the four vectors (note scale, pad scale, note position, pad position); per screen class the
  // expected scale and anchored position (x, y, z) of a rectangle placed at (7, 8, 9) with scale 2.
  struct Row {
    const char* what;
    // A vector of zeros leaves its property alone, while one non-zero part is enough to apply it:
    // (0, -50, 0) in the last row also moves x from 7 to 0.
    Vec3 noteScale, padScale, notePos, padPos;
    Vec3 scale[4], pos[4];
  };
  const Vec3 s2{2, 2, 2}, p0{7, 8, 9};
  const Row rows[] = {
      {"all zero", {}, {}, {}, {}, {s2, s2, s2, s2}, {p0, p0, p0, p0}},
      {"pad scale only", {}, {0.5f, 0.5f, 1}, {}, {}, {s2, {0.5f, 0.5f, 1}, s2, s2}, {p0, p0, p0, p0}},
      {"everything, z of the positions ignored",
       {0.8f, 0.8f, 1},
       {0.5f, 0.5f, 1},
       {30, 40, 99},
       {10, 20, -5},
       {s2, {0.5f, 0.5f, 1}, {0.8f, 0.8f, 1}, {0.8f, 0.8f, 1}},
       {p0, {10, 20, 9}, {30, 40, 9}, {30, 40, 9}}},
      {"tall position only", {}, {}, {0, -50, 0}, {}, {s2, s2, s2, s2}, {p0, p0, {0, -50, 9}, {0, -50, 9}}},
  };
  for (const auto& r : rows)
    for (const auto& s : kScreens) {
      TestEngine t(On(s));
      SceneObject* obj = Placed(t, true);
      auto* c = obj->AddComponent<ScreenRatioResize>();
      c->changeScaleInNoteScreen = r.noteScale;
      c->changeScaleInPadScreen = r.padScale;
      c->changePosInNoteScreen = r.notePos;
      c->changePosInPadScreen = r.padPos;
      t.Frames(1);
      // The screen class is the index into the expected arrays, so the columns of a row must keep
      // the order of the enum's values; the pad vectors show up in column 1.
      const int i = static_cast<int>(s.ratio);
      EXPECT_EQ(obj->LocalScale(), r.scale[i]) << r.what << " on " << s.name;
      EXPECT_EQ(PositionOf(obj), r.pos[i]) << r.what << " on " << s.name;
    }
}

TEST_F(LayoutTest, ScreenRatioResizeWithoutARectangleDoesNothing) {
  EngineOptions o;
  o.screenWidth = 2048;
  o.screenHeight = 1536;
  TestEngine t(o);
  SceneObject* obj = Placed(t, false);
  auto* c = obj->AddComponent<ScreenRatioResize>();
  c->changeScaleInPadScreen = {0.5f, 0.5f, 1};
  c->changePosInPadScreen = {1, 1, 0};
  t.Frames(1);
  EXPECT_EQ(obj->LocalScale(), Vec3(2, 2, 2));
  EXPECT_EQ(obj->LocalPosition(), Vec3(7, 8, 9));
}

}  // namespace
}  // namespace bt
