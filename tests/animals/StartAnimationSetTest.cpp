/*
 * Gives the component a controller and a state, and shows that the clip for that state starts with
 * the next frame and later runs out into IDLE.
 */
#include <gtest/gtest.h>

#include "animals/StartAnimationSet.h"
#include "core/GameEnvironment.h"
#include "platform/engine/Template.h"
#include "platform/engine/SceneObject.h"
#include "support/FixtureAnimal.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

TEST(StartAnimationSet, PutsTheCharacterIntoItsStateOnTheFirstFrame) {
  TestEngine t;
  GameEnvironment::ResetForTests();
  t->GetResources().SetRoot(t.dir / "res");
  SceneObject* animal = test::MakeFixtureAnimal();
  animal->SetParent(t->CreateObject("stage"));
  auto* ctrl = animal->GetComponent<AnimationController>();
  ctrl->Init();
  auto* set = t->CreateObject("setter")->AddComponent<StartAnimationSet>();
  set->aniCtr = ctrl;
  set->state = AnimationController::State::HI;
  // Adding the component and filling its fields starts nothing yet, which is why the fields can be
  // set after AddComponent.
  EXPECT_FALSE(ctrl->GetAnimation()->IsPlaying("hi"));
  t.Frames(1);
  EXPECT_TRUE(ctrl->GetAnimation()->IsPlaying("hi"));
  EXPECT_TRUE(ctrl->IsPlayOn()) << "runs on by itself";
  // The extra 0.1 s carries the clip past its end.
  t.Seconds(test::FixtureClips::once + 0.1);
  EXPECT_EQ(ctrl->CurrentState(), AnimationController::State::IDLE);
  GameEnvironment::ResetForTests();
}

}  // namespace
}  // namespace bt
