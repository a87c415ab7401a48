#pragma once
#include <gtest/gtest.h>

#include "core/GameEnvironment.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiRect.h"
#include "support/TestEngine.h"

namespace bt::test {

// The four screen classes and an object placed as a scene leaves it, for the components that lay a scene out
// by the screen's class (RatioTransform, ScreenRatioResize).
using Ratio = GameEnvironment::ScreenRatio;

struct ScreenClass {
  int w, h;
  Ratio ratio;
  const char* name;
};
inline constexpr ScreenClass kScreens[] = {
    {1920, 1080, Ratio::Default, "Default"},
    {2048, 1536, Ratio::Pad, "Pad"},
    {2436, 1125, Ratio::IPhoneX, "IPhoneX"},
    {2960, 1440, Ratio::GalaxyNote, "GalaxyNote"},
};

class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() { GameEnvironment::ResetForTests(); }
  ~LayoutTest() override { GameEnvironment::ResetForTests(); }

  // A headless engine's options for a screen of this class.
  static EngineOptions On(const ScreenClass& s) {
    EngineOptions o;
    o.screenWidth = s.w;
    o.screenHeight = s.h;
    return o;
  }
  // An object as the scene left it, with a UI rectangle or not.
  SceneObject* Placed(TestEngine& t, bool withRect) {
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
  static Vec3 PositionOf(SceneObject* o) {
    if (auto* r = o->GetComponent<UiRect>()) return r->AnchoredPosition3D();
    return o->LocalPosition();
  }
};

}  // namespace bt::test
