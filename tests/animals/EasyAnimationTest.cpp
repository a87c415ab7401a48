/*
 * Steps a small engine frame by frame and records on which frames the component sets a trigger on
 * the animator beside it. The controller in these scenes has one state and no transitions, so
 * nothing uses a trigger up: the loops read it and reset it themselves, or a later setting could
 * not be told from an earlier one. The same scheme runs over a fixed interval, a random one and
 * none at all, each with a TestEngine and scene of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "animals/EasyAnimation.h"
#include "core/GameEnvironment.h"
#include "platform/anim/Animator.h"
#include "platform/engine/Template.h"
#include "platform/engine/SceneObject.h"
#include "support/FixtureAnimal.h"
#include "support/SceneText.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

TEST(EasyAnimation, SetsARandomTriggerEachInterval) {
  const struct {
    const char* names;
    // The exact set of triggers the whole run must produce; a row with an empty set skips the
    // timing checks.
    std::set<std::string> want;
  } rows[] = {{R"([])", {}}, {R"(["wave"])", {"wave"}}, {R"(["wave", "nod"])", {"wave", "nod"}}};
  for (auto& r : rows) {
    TestEngine t;
    SceneObject* o = test::InstantiateText(std::string(R"({"root": {"name": "owl", "components": [
        {"type": "Animator", "id": "anim", "controller": {"parameters": ["wave", "nod"], "defaultState": "Idle", "states": [{"name": "Idle"}]}},
        {"type": "EasyAnimation", "animator": {"ref": "anim"}, "randomAniTurm": [2, 2], "randomAniName": )") +
                                           r.names + "}]}}");
    auto* anim = o->GetComponent<Animator>();
    std::set<std::string> seen;
    std::vector<uint64_t> frames;
    // Nine seconds are 540 frames. Triggers near frames 2, 123, 244, 365 and 486 make five, one
    // more than the check below needs.
    for (int f = 1; f <= 60 * 9; ++f) {
      t.Frames(1);
      bool any = false;
      for (const char* n : {"wave", "nod"})
        if (anim->IsTriggerSet(n)) {
          seen.insert(n);
          anim->ResetTrigger(n);
          any = true;
        }
      if (any) frames.push_back(static_cast<uint64_t>(f));
    }
    EXPECT_EQ(seen, r.want) << r.names;
    if (r.want.empty()) continue;
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0], 2u) << "the first trigger comes on the second frame";
    // Two seconds are 120 frames and the next trigger comes about one frame later, so gaps of 120
    // to 122 pass.
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_NEAR(static_cast<double>(frames[i] - frames[i - 1]), 121.0, 1.0);
  }
  // An interval of 1 to 5 s is drawn anew each time, over the whole range.
  {
    TestEngine t;
    SceneObject* o = test::InstantiateText(R"({"root": {"name": "owl", "components": [
        {"type": "Animator", "id": "anim", "controller": {"parameters": ["wave"], "defaultState": "Idle", "states": [{"name": "Idle"}]}},
        {"type": "EasyAnimation", "animator": {"ref": "anim"}, "randomAniTurm": [1, 5], "randomAniName": ["wave"]}]}})");
    auto* anim = o->GetComponent<Animator>();
    std::vector<int> frames;
    for (int f = 1; f <= 60 * 300; ++f) {
      t.Frames(1);
      if (anim->IsTriggerSet("wave")) frames.push_back(f);
      anim->ResetTrigger("wave");
    }
    // Even if each draw were the full 5 s, 300 s would hold almost 60 triggers, so this bound does
    // not hang on chance.
    ASSERT_GT(frames.size(), 40u);
    int shortest = 1 << 30, longest = 0;
    // Starts at 2, which leaves out the gap between the first two triggers.
    for (size_t i = 2; i < frames.size(); ++i) {
      shortest = std::min(shortest, frames[i] - frames[i - 1]);
      longest = std::max(longest, frames[i] - frames[i - 1]);
    }
    EXPECT_GE(shortest, 60);
    EXPECT_LT(shortest, 60 * 2);
    EXPECT_GT(longest, 60 * 4);
    EXPECT_LE(longest, 60 * 5 + 2);
  }
  // With no interval every frame after the first sets one, and both names come up.
  TestEngine t;
  SceneObject* o = test::InstantiateText(R"({"root": {"name": "owl", "components": [
      {"type": "Animator", "id": "anim", "controller": {"parameters": ["wave", "nod"], "defaultState": "Idle", "states": [{"name": "Idle"}]}},
      {"type": "EasyAnimation", "animator": {"ref": "anim"}, "randomAniName": ["wave", "nod"]}]}})");
  auto* anim = o->GetComponent<Animator>();
  int waves = 0, nods = 0;
  // The first frame sets nothing, so it is stepped before the loop, which demands a trigger on
  // each frame.
  t.Frames(1);
  for (int f = 0; f < 200; ++f) {
    t.Frames(1);
    waves += anim->IsTriggerSet("wave");
    nods += anim->IsTriggerSet("nod");
    EXPECT_TRUE(anim->IsTriggerSet("wave") || anim->IsTriggerSet("nod"));
    anim->ResetTrigger("wave");
    anim->ResetTrigger("nod");
  }
  EXPECT_GT(waves, 50);
  EXPECT_GT(nods, 50);
}

}  // namespace
}  // namespace bt
