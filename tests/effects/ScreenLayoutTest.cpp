/*
 * Checks the components that fit a scene to the screen: RatioTransform, ScreenRatioResize and
 * InvertMaskImage. The layout tests start an engine at a chosen screen size, place an object with
 * known values, set the component's fields, run one frame and compare. Expected values are looked
 * up by the screen's ScreenRatio number, so tables follow the enum's order. The image tests need
 * no screen class: they read the material's stencil setting and sample rendered pixels.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/GameEnvironment.h"
#include "effects/InvertMaskImage.h"
#include "effects/RatioTransform.h"
#include "effects/ScreenRatioResize.h"
#include "effects/Values.h"
#include "platform/draw/DrawFixture.h"
#include "platform/engine/SceneLoader.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiMask.h"
#include "platform/ui/UiRect.h"

namespace bt {
namespace {

using test::TestEngine;
using Ratio = GameEnvironment::ScreenRatio;

// A screen size, the class GameEnvironment must give it, and a name for failure messages.
struct ScreenClass {
  int w, h;
  Ratio ratio;
  const char* name;
};
// One size for each class. Width over height is about 1.78, 1.33, 2.17 and 2.06, so Pad is the
// squarest and the last two are the tall ones.
constexpr ScreenClass kScreens[] = {
    {1920, 1080, Ratio::Default, "Default"},
    {2048, 1536, Ratio::Pad, "Pad"},
    {2436, 1125, Ratio::IPhoneX, "IPhoneX"},
    {2960, 1440, Ratio::GalaxyNote, "GalaxyNote"},
};

// GameEnvironment is shared by the whole process, so it is reset on both sides of a test. The
// engines are local to the test bodies: the first reset comes before any of them exists and the
// last one after they are gone.
class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() { GameEnvironment::ResetForTests(); }
  ~LayoutTest() override { GameEnvironment::ResetForTests(); }

  // An object as the scene left it, with a UI rectangle or not.
  SceneObject* Placed(TestEngine& t, bool withRect) {
    // Position (7, 8, 9) and scale 2 differ from the values the tests write to those fields, so an
    // untouched object can be told from a changed one.
    SceneObject* o = t->CreateObject("Thing");
    if (withRect) {
      auto* r = o->AddComponent<UiRect>();
      r->SetAnchoredPosition3D({7, 8, 9});
    } else {
      o->SetLocalPosition({7, 8, 9});
    }
    o->SetLocalScale({2, 2, 2});
    return o;
  }
  // Reads the position from where Placed put it: the anchored position if there is a rectangle,
  // otherwise the local position.
  static Vec3 PositionOf(SceneObject* o) {
    if (auto* r = o->GetComponent<UiRect>()) return r->AnchoredPosition3D();
    return o->LocalPosition();
  }
};

TEST_F(LayoutTest, RatioTransformTakesThePairOfEachScreenClass) {
  // Indexed by class, then 0 for position and 1 for scale. On 2960x1440 the class is GalaxyNote,
  // index 3, which expects position (4, 4, 4) and scale (0.7, 0.7, 1).
  const Vec3 want[4][2] = {
      {{1, 1, 1}, {1, 1, 1}}, {{2, 2, 2}, {0.5f, 0.5f, 1}}, {{3, 3, 3}, {0.8f, 0.8f, 1}}, {{4, 4, 4}, {0.7f, 0.7f, 1}}};
  for (const auto& s : kScreens)
    for (bool withRect : {false, true}) {
      EngineOptions o;
      o.screenWidth = s.w;
      o.screenHeight = s.h;
      TestEngine t(o);
      // Stops the test if the class is wrong, since the comparisons below would then read the
      // wrong row.
      ASSERT_EQ(GameEnvironment::Instance().GetScreenRatio(), s.ratio) << s.name;
      SceneObject* obj = Placed(t, withRect);
      auto* rt = obj->AddComponent<RatioTransform>();
      rt->isPosition = rt->isScale = true;
      // The fields must be filled before the frame below, which is when the component applies
      // them.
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
      if (withRect) {
        // Also checks the transform itself, because the rectangle's own value does not prove that
        // the object moved.
        EXPECT_EQ(obj->LocalPosition().z, want[i][0].z) << "the rectangle places the object";
      }
    }
}

TEST_F(LayoutTest, RatioTransformSwitchesAndDefaults) {
  for (const auto& s : kScreens) {
    EngineOptions o;
    o.screenWidth = s.w;
    o.screenHeight = s.h;
    TestEngine t(o);
    // Both switches off: nothing changes on any screen, whatever the pairs say.
    SceneObject* off = Placed(t, false);
    auto* rt = off->AddComponent<RatioTransform>();
    // Values unlike the placed ones, so applying any of them with the switches off would show.
    rt->defaultPosition = rt->iPadPosition = rt->iPhoneXPosition = rt->galaxyNotePosition = {5, 5, 5};
    rt->defaultScale = rt->iPadScale = rt->iPhoneXScale = rt->galaxyNoteScale = {3, 3, 3};
    // Only the scale, with the constructed scales: (1, 1, 1) everywhere, the position left alone.
    SceneObject* scaled = Placed(t, true);
    // Uses an object with a rectangle, while the one above has none, so both kinds are seen to
    // keep their position.
    scaled->AddComponent<RatioTransform>()->isScale = true;
    t.Frames(1);
    EXPECT_EQ(off->LocalPosition(), Vec3(7, 8, 9)) << s.name;
    EXPECT_EQ(off->LocalScale(), Vec3(2, 2, 2)) << s.name;
    EXPECT_EQ(scaled->LocalScale(), Vec3(1, 1, 1)) << s.name;
    EXPECT_EQ(PositionOf(scaled), Vec3(7, 8, 9)) << s.name;
  }
}

TEST_F(LayoutTest, ScreenRatioResizeOnPadAndTallScreens) {
  // Each row: the four vectors (note scale, pad scale, note position, pad position); per screen class the
  // expected scale and anchored position (x, y, z) of a rectangle placed at (7, 8, 9) with scale 2.
  struct Row {
    const char* what;
    Vec3 noteScale, padScale, notePos, padPos;
    // Expected results, indexed by ScreenRatio: Default, Pad, IPhoneX, GalaxyNote.
    Vec3 scale[4], pos[4];
  };
  // The placed scale and position, used in the rows wherever nothing should change.
  const Vec3 s2{2, 2, 2}, p0{7, 8, 9};
  // A zero vector means "leave this alone", and the scale and position of a class are decided
  // separately. On Pad the third row gives position (10, 20, 9): x and y come from the pad vector,
  // while z keeps the placed 9 and not -5. In the last row x goes from 7 to 0 because (0, -50, 0)
  // as a whole is not zero, so its zero x is applied too. Default screens change in no row.
  const Row rows[] = {
      {"all zero", {}, {}, {}, {}, {s2, s2, s2, s2}, {p0, p0, p0, p0}},
      {"pad scale only", {}, {0.5f, 0.5f, 1}, {}, {}, {s2, {0.5f, 0.5f, 1}, s2, s2}, {p0, p0, p0, p0}},
      {"everything, z of the positions ignored", {0.8f, 0.8f, 1}, {0.5f, 0.5f, 1}, {30, 40, 99}, {10, 20, -5},
       {s2, {0.5f, 0.5f, 1}, {0.8f, 0.8f, 1}, {0.8f, 0.8f, 1}},
       {p0, {10, 20, 9}, {30, 40, 9}, {30, 40, 9}}},
      {"tall position only", {}, {}, {0, -50, 0}, {}, {s2, s2, s2, s2}, {p0, p0, {0, -50, 9}, {0, -50, 9}}},
  };
  for (const auto& r : rows)
    for (const auto& s : kScreens) {
      EngineOptions o;
      o.screenWidth = s.w;
      o.screenHeight = s.h;
      TestEngine t(o);
      // A rectangle is needed here: without one the component changes nothing, as the next test
      // shows.
      SceneObject* obj = Placed(t, true);
      auto* c = obj->AddComponent<ScreenRatioResize>();
      c->changeScaleInNoteScreen = r.noteScale;
      c->changeScaleInPadScreen = r.padScale;
      c->changePosInNoteScreen = r.notePos;
      c->changePosInPadScreen = r.padPos;
      t.Frames(1);
      // The enum value picks the column; IPhoneX and GalaxyNote share the note vectors but are
      // still checked apart.
      const int i = static_cast<int>(s.ratio);
      EXPECT_EQ(obj->LocalScale(), r.scale[i]) << r.what << " on " << s.name;
      EXPECT_EQ(PositionOf(obj), r.pos[i]) << r.what << " on " << s.name;
    }
}

TEST_F(LayoutTest, ScreenRatioResizeWithoutARectangleDoesNothing) {
  EngineOptions o;
  // A Pad screen with pad values set, so the missing rectangle is the one reason left for nothing
  // to happen.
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

TEST_F(LayoutTest, ComponentsLoadFromSceneData) {
  EngineOptions o;
  // With this IPhoneX size the scene's iPhoneX and note fields take effect, while the default
  // position must be passed over.
  o.screenWidth = 2436;
  o.screenHeight = 1125;
  TestEngine t(o);
  auto file = Template::FromText(R"({"objects": [
    {"name": "Title", "position": [0, 0, 0], "components": [{"type": "RatioTransform", "isPosition": true,
      "defaultPosition": [0, 100, 0], "iPhoneXPosition": [0, 80, 0], "isScale": true, "iPhoneXScale": 0.8}]},
    {"name": "Panel", "components": [{"type": "UiRect"}, {"type": "ScreenRatioResize",
      "changeScaleInNoteScreen": [0.8, 0.8, 1], "changePosInNoteScreen": [0, 12]}]},
    {"name": "Hole", "components": [{"type": "UiRect"}, {"type": "InvertMaskImage", "color": "#000000c0"},
      {"type": "Values", "value_int": 42}]}]})", "layout.json", nullptr);
  // Ends the test before the file is dereferenced if the text could not be read.
  ASSERT_TRUE(file);
  SceneLoader::BuildScene(*file);
  t.Frames(1);
  // An empty log means that loading and the first frame reported nothing. front() runs just on
  // failure, when the log has an entry.
  EXPECT_TRUE(t.log.empty()) << t.log.front();
  EXPECT_EQ(t->Find("Title")->LocalPosition(), Vec3(0, 80, 0));
  // The data gives the scale as the single number 0.8, which must reach x, y and z alike.
  EXPECT_EQ(t->Find("Title")->LocalScale(), Vec3(0.8f));
  EXPECT_EQ(t->Find("Panel")->LocalScale(), Vec3(0.8f, 0.8f, 1));
  // The data's two-number position [0, 12] must load into the vector field and move the rectangle.
  EXPECT_EQ(t->Find("Panel")->GetComponent<UiRect>()->AnchoredPosition().y, 12);
  EXPECT_EQ(t->Find("Hole")->GetComponent<Values>()->value_int, 42);
  EXPECT_NE(t->Find("Hole")->GetComponent<InvertMaskImage>(), nullptr);
}

TEST(InvertMaskImage, MaterialComparesNotEqualOnEveryFetch) {
  TestEngine t;
  auto* img = t->CreateObject("Hole")->AddComponent<InvertMaskImage>();
  // The value is read through UiImage, the type that general drawing code would know, and must be
  // inverted there as well.
  UiImage* asImage = img;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(asImage->MaterialForRendering());
    EXPECT_EQ(asImage->MaterialForRendering()->GetInt("_StencilComp"), 6) << "fetch " << i;
  }
  // The material is replaced (as the mask system does): the new one is set as well.
  auto replaced = std::make_shared<Material>("Replaced");
  // Different from 6 on purpose: the check below passes only if the component puts its own
  // comparison in place.
  replaced->SetInt("_StencilComp", 8);
  img->SetMaterial(replaced);
  EXPECT_EQ(asImage->MaterialForRendering()->GetInt("_StencilComp"), 6);
  // Changes the material after a fetch, so setting the value once per material would not be
  // enough.
  replaced->SetInt("_StencilComp", 3);
  EXPECT_EQ(asImage->MaterialForRendering()->GetInt("_StencilComp"), 6) << "a changed material is set again";
}

TEST(InvertMaskImage, DrawsOnlyOutsideItsMask) {
  test::DrawScene s;
  SceneObject* canvasObj = s.t->CreateObject("Canvas");
  // With a 64x64 reference, the sizes below can be read as pixels of the sampled picture.
  canvasObj->AddComponent<Canvas>()->referenceResolution = {64, 64};
  canvasObj->AddComponent<UiRect>();
  // A 16x16 mask at the centre (pixels 24..39) over a full-screen dark cover with a hole.
  SceneObject* maskObj = s.t->CreateObject("Mask", canvasObj);
  maskObj->AddComponent<UiRect>()->SetSize({16, 16});
  maskObj->AddComponent<UiImage>();
  // Hides the mask's image but keeps its masking, so the hole shows the background.
  maskObj->AddComponent<UiMask>()->showMaskGraphic = false;
  // As a child of the mask the cover is subject to it; a usual image there would show inside the
  // mask and not around it.
  SceneObject* cover = s.t->CreateObject("Cover", maskObj);
  cover->AddComponent<UiRect>()->SetSize({64, 64});
  cover->AddComponent<InvertMaskImage>()->sprite = s.Get("red");
  // The mask spans (64 - 16) / 2 = 24 to 39, so the centre pixel is in the hole and the two red
  // samples are well outside it.
  EXPECT_TRUE(test::Near(s.At(32, 32), test::kBlue)) << "the hole shows what is behind";
  EXPECT_TRUE(test::Near(s.At(4, 4), test::kRed)) << "the cover outside the mask";
  EXPECT_TRUE(test::Near(s.At(60, 50), test::kRed));
  // Read again after drawing under a real mask: the comparison must still be the inverted one.
  EXPECT_EQ(cover->GetComponent<InvertMaskImage>()->MaterialForRendering()->GetInt("_StencilComp"), 6);
}

}  // namespace
}  // namespace bt
