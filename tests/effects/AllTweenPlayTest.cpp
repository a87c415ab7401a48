/*
 * Builds small scenes from JSON text and checks how AllTweenPlay gathers tweens and drives them
 * together. The tweens load disabled, so any motion seen later comes from calls on the group. The
 * main test is one continuous run: it counts what was gathered, plays forward, reverses, then
 * resets, and each step starts from the state the last one left.
 */
#include <gtest/gtest.h>

#include "core/GameEnvironment.h"
#include "effects/AllTweenPlay.h"
#include "platform/anim/PositionTween.h"
#include "platform/anim/ScaleTween.h"
#include "platform/engine/SceneObject.h"
#include "support/SceneText.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

// Moves x from 0 to 10 in one second; several objects share it, so their positions can be compared
// with the same thresholds.
const char* kMove =
    R"({"type": "PositionTween", "enabled": false, "from": [0, 0, 0], "to": [10, 0, 0], "duration": 1})";

TEST(AllTweenPlay, GathersActiveTweensOnceWhenCreated) {
  TestEngine t;
  const std::string move = kMove;
  test::BuildSceneText(t, R"({"objects": [
      {"id": "panel", "name": "panel", "components": [{"type": "AllTweenPlay"}, )" +
                              move + R"(], "children": [
        {"id": "a", "name": "a", "components": [)" +
                              move + R"(], "children": [
          {"name": "deep", "components": [{"type": "ScaleTween", "enabled": false, "from": 1, "to": 2}]}]},
        {"name": "off", "active": false, "components": [)" +
                              move + R"(]}]},
      {"name": "picker", "components": [{"type": "AllTweenPlay", "list_findObjs": [{"ref": "a"}, null, {"ref": "a"}]}]},
      {"name": "empty", "components": [{"type": "AllTweenPlay"}]}]})");
  SceneObject* panel = t->Find("panel");
  SceneObject* off = panel->FindChild("off");
  auto* group = panel->GetComponent<AllTweenPlay>();
  // The three are panel's own move, a's move and deep's scale; off is inactive while gathering
  // takes place, so its tween is left out.
  EXPECT_EQ(group->tweens.size(), 3u) << "its own object and active descendants";
  // The root a brings two tweens, its own and deep's, and it is listed twice: 2 + 2 = 4. The null
  // entry between them adds nothing.
  EXPECT_EQ(t->Find("picker")->GetComponent<AllTweenPlay>()->tweens.size(), 4u) << "a root listed twice counts twice";

  // Gathered once: a tween that was inactive at that moment stays out, even once shown.
  off->SetActive(true);
  group->PlayForward();
  t.Seconds(0.5);
  // Halfway through an even move x is about 5; the limit of 4 leaves room for frame timing.
  EXPECT_GT(panel->LocalPosition().x, 4.0f);
  EXPECT_GT(panel->FindChild("a")->LocalPosition().x, 4.0f);
  EXPECT_GT(panel->FindChild("a/deep")->LocalScale().x, 1.4f);
  EXPECT_EQ(off->LocalPosition().x, 0.0f);
  EXPECT_FALSE(off->GetComponent<PositionTween>()->Enabled());

  group->PlayReverse();
  for (auto& tw : group->tweens) EXPECT_FALSE(tw->IsForward());
  // The way back from about the middle takes less than the full second, so the move has surely
  // reached its start.
  t.Seconds(1);
  EXPECT_NEAR(panel->LocalPosition().x, 0.0f, 1e-4f);
  group->ResetToBeginning();
  for (auto& tw : group->tweens) EXPECT_EQ(tw->TweenFactor(), 1.0f) << "reverse starts at the end";

  // With no list and no tweens on its own object the group is empty, and its three calls must
  // still run without failing.
  auto* empty = t->Find("empty")->GetComponent<AllTweenPlay>();
  EXPECT_TRUE(empty->tweens.empty());
  empty->ResetToBeginning();
  empty->PlayForward();
  empty->PlayReverse();
}

}  // namespace
}  // namespace bt
