/*
 * Checks that ChangeAnimation rewrites the settings of a clip that a ClipAnimation on the same
 * object is already playing. Both components name the same resource, so a change made through one
 * shows in the other.
 */
#include <gtest/gtest.h>

#include "animals/ChangeAnimation.h"
#include "core/GameEnvironment.h"
#include "platform/anim/ClipAnimation.h"
#include "platform/engine/Template.h"
#include "platform/engine/SceneObject.h"
#include "support/FixtureAnimal.h"
#include "support/SceneText.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

TEST(ChangeAnimation, SetsTheSharedClipsOnItsFirstFrame) {
  TestEngine t;
  test::WriteFixtureFile(
      t.dir / "res/Clips/wave.anim.json",
      R"({"name": "wave", "length": 0.5, "wrap": "once", "curves": [{"property": "localPosition.x", "keys": [[0, 0], [0.5, 1]]}]})");
  t->GetResources().SetRoot(t.dir / "res");
  SceneObject* o = test::InstantiateText(R"({"root": {"name": "flag", "components": [
      {"type": "ClipAnimation", "clips": ["Clips/wave"], "defaultClip": "wave"},
      {"type": "ChangeAnimation", "clip": ["Clips/wave"], "isLegacy": false}]}})");
  ASSERT_NE(o, nullptr);
  // Kept across the frame, so the checks below look at the very object that was loaded, not at a
  // replacement.
  auto clip = o->GetComponent<ClipAnimation>()->GetClip("wave");
  EXPECT_EQ(clip->wrapMode, WrapMode::Once);
  t.Frames(1);
  EXPECT_EQ(clip->wrapMode, WrapMode::Loop) << "loop by default";
  EXPECT_FALSE(clip->legacy);
  // More than two lengths of the 0.5 second clip: playing once, it would have ended by now.
  t.Seconds(1.2);
  EXPECT_TRUE(o->GetComponent<ClipAnimation>()->IsPlaying("wave")) << "the playing clip now loops";
}

}  // namespace
}  // namespace bt
