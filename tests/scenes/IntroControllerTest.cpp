/*
 * Builds a small splash scene from JSON and steps a controlled clock through it, checking when the
 * logo animation starts, when the next scene loads and how the notice is scaled for the screen.
 */
#include "scenes/IntroController.h"

#include "platform/engine/SceneObject.h"
#include "scenes/SceneTest.h"

namespace bt {
namespace {

constexpr const char* kSplash = R"({"objects": [
  {"name": "Intro", "components": [{"type": "IntroController", "ani": {"ref": "logo"},
    "copyright": {"ref": "notice"}, "aniObject": {"ref": "logoArt"}, "sceneName": "Home"}]},
  {"id": "logo", "name": "Logo", "components": [{"type": "Animator", "enabled": false,
    "controller": {"defaultState": "Show", "states": [{"name": "Show"}]}}]},
  {"id": "logoArt", "name": "LogoArt", "active": false},
  {"id": "notice", "name": "Notice", "scale": 1.5}]})";

class SplashScene : public test::SceneTest {
 protected:
  void Open() { BuildScene("Splash", kSplash); }
  Animator* Logo() { return Find("Logo")->GetComponent<Animator>(); }
  bool Started() { return Logo()->Enabled() && Find("LogoArt")->ActiveSelf(); }
};

TEST_F(SplashScene, StartsAfterTwoSecondsAndLoadsTheHomeSceneAfterFour) {
  Open();
  // Set to 30 first, so the 60 expected below must come from the frames run in between.
  t->SetTargetFrameRate(30);
  Frames(128);  // exactly 2 s: not yet past it
  EXPECT_EQ(t->TargetFrameRate(), 60);
  // Checked separately, since a false Started() would still allow one of the two to be on.
  EXPECT_FALSE(Logo()->Enabled());
  EXPECT_FALSE(Find("LogoArt")->ActiveSelf());
  Frames(1);
  EXPECT_TRUE(Started());
  Frames(127);  // 4 s exactly
  EXPECT_TRUE(loaded.empty());
  Frames(1);
  EXPECT_EQ(loaded, std::vector<std::string>{"Home"});
}

TEST_F(SplashScene, OneLongFrameStartsTheAnimationAndTheNextLoads) {
  Open();
  // Five seconds pass both the 2 s and 4 s marks, yet one frame takes only the first step.
  t->Step(5.0f);
  EXPECT_TRUE(Started());
  EXPECT_TRUE(loaded.empty());
  t->Step(1.0f / kFps);
  EXPECT_EQ(loaded, std::vector<std::string>{"Home"});
}

TEST_F(SplashScene, NoticeShrinksOnTallPhones) {
  const struct {
    int w, h;
    float scale;
  } rows[] = {{1920, 1080, 1.5f}, {2048, 1536, 1.5f}, {2436, 1125, 0.8f}, {2960, 1440, 0.8f}};
  // Width over height is about 1.78 and 1.33 for the unchanged rows, 2.17 and 2.06 for the shrunk
  // ones.
  for (auto r : rows) {
    t->SetScreenSize(r.w, r.h);
    // Rebuilt for each size, so the notice starts from 1.5 again.
    Open();
    Frames(1);
    EXPECT_EQ(Find("Notice")->LocalScale(), Vec3(r.scale)) << r.w << "x" << r.h;
  }
}

}  // namespace
}  // namespace bt
