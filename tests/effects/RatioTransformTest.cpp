/*
 * Checks that layout components change an object according to the screen's class. LayoutTest
 * supplies the screens and an object with a known starting position and scale; a test sets the
 * component's fields, runs one frame and reads the object back. The last test loads several
 * components from scene data, which also covers their field names and value formats.
 */
#include <gtest/gtest.h>

#include "effects/LayoutFixture.h"
#include "effects/InvertMaskImage.h"
#include "effects/RatioTransform.h"
#include "effects/ScreenRatioResize.h"
#include "effects/Values.h"
#include "platform/engine/SceneLoader.h"

namespace bt {
namespace {

using test::kScreens;
using test::LayoutTest;
using test::Ratio;
using test::TestEngine;

TEST_F(LayoutTest, RatioTransformTakesThePairOfEachScreenClass) {
  // Each row is the position and scale for one class, in the numeric order of ScreenRatio, because
  // the enum value is the index below. A 2048x1536 screen is Pad, index 1, so it expects position
  // (2, 2, 2) and scale (0.5, 0.5, 1).
  const Vec3 want[4][2] = {
      {{1, 1, 1}, {1, 1, 1}}, {{2, 2, 2}, {0.5f, 0.5f, 1}}, {{3, 3, 3}, {0.8f, 0.8f, 1}}, {{4, 4, 4}, {0.7f, 0.7f, 1}}};
  for (const auto& s : kScreens)
    for (bool withRect : {false, true}) {
      // A new engine for each case gives the screen its size; the class must follow it even though
      // the environment is not reset between cases.
      TestEngine t(On(s));
      ASSERT_EQ(GameEnvironment::Instance().GetScreenRatio(), s.ratio) << s.name;
      SceneObject* obj = Placed(t, withRect);
      auto* rt = obj->AddComponent<RatioTransform>();
      rt->isPosition = rt->isScale = true;
      // All four pairs are filled with different values, so taking the wrong pair cannot pass.
      rt->defaultPosition = want[0][0];
      rt->iPadPosition = want[1][0];
      rt->iPhoneXPosition = want[2][0];
      rt->galaxyNotePosition = want[3][0];
      rt->defaultScale = want[0][1];
      rt->iPadScale = want[1][1];
      rt->iPhoneXScale = want[2][1];
      rt->galaxyNoteScale = want[3][1];
      t.Frames(1);
      const int i = static_cast<int>(s.ratio);
      EXPECT_EQ(PositionOf(obj), want[i][0]) << s.name << (withRect ? " rect" : " plain");
      EXPECT_EQ(obj->LocalScale(), want[i][1]) << s.name;
      // The anchored position alone could be right while the object itself stays put; z shows that
      // it reached the object's transform.
      if (withRect) { EXPECT_EQ(obj->LocalPosition().z, want[i][0].z) << "the rectangle places the object"; }
    }
}

TEST_F(LayoutTest, RatioTransformSwitchesAndDefaults) {
  for (const auto& s : kScreens) {
    TestEngine t(On(s));
    // Both switches off: nothing changes on any screen, whatever the pairs say.
    SceneObject* off = Placed(t, false);
    auto* rt = off->AddComponent<RatioTransform>();
    rt->defaultPosition = rt->iPadPosition = rt->iPhoneXPosition = rt->galaxyNotePosition = {5, 5, 5};
    rt->defaultScale = rt->iPadScale = rt->iPhoneXScale = rt->galaxyNoteScale = {3, 3, 3};
    // Only the scale, with the constructed scales: (1, 1, 1) everywhere, the position left alone.
    SceneObject* scaled = Placed(t, true);
    // Positions are left at their constructed values and isPosition stays off, so they must not be
    // applied.
    scaled->AddComponent<RatioTransform>()->isScale = true;
    t.Frames(1);
    EXPECT_EQ(off->LocalPosition(), Vec3(7, 8, 9)) << s.name;
    EXPECT_EQ(off->LocalScale(), Vec3(2, 2, 2)) << s.name;
    EXPECT_EQ(scaled->LocalScale(), Vec3(1, 1, 1)) << s.name;
    EXPECT_EQ(PositionOf(scaled), Vec3(7, 8, 9)) << s.name;
  }
}

TEST_F(LayoutTest, ComponentsLoadFromSceneData) {
  // This size is the IPhoneX class, so the iPhoneX and note values in the data are the ones that
  // apply.
  EngineOptions o;
  o.screenWidth = 2436;
  o.screenHeight = 1125;
  TestEngine t(o);
  auto file = Template::FromText(R"({"objects": [
    {"name": "Title", "position": [0, 0, 0], "components": [{"type": "RatioTransform", "isPosition": true,
      "defaultPosition": [0, 100, 0], "iPhoneXPosition": [0, 80, 0], "isScale": true, "iPhoneXScale": 0.8}]},
    {"name": "Panel", "components": [{"type": "UiRect"}, {"type": "ScreenRatioResize",
      "changeScaleInNoteScreen": [0.8, 0.8, 1], "changePosInNoteScreen": [0, 12]}]},
    {"name": "Hole", "components": [{"type": "UiRect"}, {"type": "InvertMaskImage", "color": "#000000c0"},
      {"type": "Values", "value_int": 42}]}]})",
                                 "layout.json", nullptr);
  ASSERT_TRUE(file);
  SceneLoader::BuildScene(*file);
  t.Frames(1);
  // The message after << is evaluated just when the check fails, so front() is not called on an
  // empty log.
  EXPECT_TRUE(t.log.empty()) << t.log.front();
  // 80 is the iPhoneX value; 100 would mean the default was taken.
  EXPECT_EQ(t->Find("Title")->LocalPosition(), Vec3(0, 80, 0));
  // A single number in the data fills all three axes of a scale.
  EXPECT_EQ(t->Find("Title")->LocalScale(), Vec3(0.8f));
  EXPECT_EQ(t->Find("Panel")->LocalScale(), Vec3(0.8f, 0.8f, 1));
  // The position is given with two numbers, which is enough for a rectangle's x and y.
  EXPECT_EQ(t->Find("Panel")->GetComponent<UiRect>()->AnchoredPosition().y, 12);
  EXPECT_EQ(t->Find("Hole")->GetComponent<Values>()->value_int, 42);
  EXPECT_NE(t->Find("Hole")->GetComponent<InvertMaskImage>(), nullptr);
}

}  // namespace
}  // namespace bt
