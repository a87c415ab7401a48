/*
 * Plays an AnimationController through its states on a fixture animal, frame by frame, and checks
 * the clip, the state, the running tasks and the sleep mark at each stage. The AnimalTest fixture
 * writes the sleep mark's template into a temporary resource folder, builds the animal and steps
 * the engine's clock until a condition holds. Random waits are checked against their range, not
 * against a fixed value. GameEnvironment is shared by the whole process and is therefore reset
 * before and after each test that uses the fixture.
 */
#include "animals/AnimationController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/GameEnvironment.h"
#include "platform/anim/Animator.h"
#include "platform/engine/SceneObject.h"
#include "support/FixtureAnimal.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using State = AnimationController::State;
using test::FixtureAnimalOptions;
using test::FixtureClips;
using test::TestEngine;

// The engine is a member, so it exists before the constructor body uses its folder and is still
// alive when the destructor resets the environment.
class AnimalTest : public ::testing::Test {
 protected:
  AnimalTest() {
    GameEnvironment::ResetForTests();
    res = t.dir / "res";
    test::WriteFixtureSleepMark(res);
    t->GetResources().SetRoot(res);
  }
  ~AnimalTest() override { GameEnvironment::ResetForTests(); }

  // Init is left to the caller, so that a test can act on the animal or its parent beforehand.
  AnimationController* Make(const FixtureAnimalOptions& o = {}, SceneObject* parent = nullptr) {
    SceneObject* obj = test::MakeFixtureAnimal(o);
    EXPECT_NE(obj, nullptr);
    if (parent) obj->SetParent(parent, false);
    return obj->GetComponent<AnimationController>();
  }
  static bool Playing(AnimationController* c, const char* clip) { return c->GetAnimation()->IsPlaying(clip); }
  static float BodyY(AnimationController* c) { return c->GameObject()->FindChild("body")->LocalScale().y; }
  // Recognises a mark by its Animator and looks at direct children only. Destroyed children that
  // are still listed are skipped.
  static int SleepMarks(AnimationController* c) {
    int n = 0;
    for (auto& ch : c->GameObject()->Children())
      if (ch->IsAlive() && ch->GetComponent<Animator>()) ++n;
    return n;
  }
  // Steps frames until `done` holds; the seconds it took, or -1 after `limit` seconds.
  double StepUntil(const std::function<bool()>& done, double limit) {
    // A frame runs before the first check, so success gives a time above zero even if the
    // condition held already. Callers therefore read "> 0" as reached and "< 0" as never reached
    // within the limit.
    const double start = t->Time();
    while (t->Time() - start < limit) {
      t.Frames(1);
      if (done()) return t->Time() - start;
    }
    return -1;
  }

  TestEngine t;
  std::filesystem::path res;
};

// The last two rows are outside the range of states: -1 and 9 both fall back to the idle clip.
TEST(AnimationControllerNames, EachStatePlaysItsClip) {
  const struct {
    int state;
    const char* clip;
  } rows[] = {
      {0, "idle"},   {1, "idle2"}, {2, "sad"},     {3, "happy"}, {4, "hi"},   {5, "rhythm"},
      {6, "sleepy"}, {7, "sleep"}, {8, "aMoment"}, {-1, "idle"}, {9, "idle"},
  };
  for (auto r : rows) EXPECT_EQ(AnimationController::GetName(static_cast<State>(r.state)), r.clip) << r.state;
}

// Idle -> second idle every 5 to 9 s -> sleepy -> asleep with bubbles -> woken for a moment -> asleep again.
TEST_F(AnimalTest, WholeRoadOfAnEvening) {
  SceneObject* stage = t->CreateObject("stage");
  AnimationController* c = Make({}, stage);
  c->Init();
  EXPECT_EQ(c->CurrentState(), State::IDLE);
  // Read together with the wait below: 12 seconds without a second idle is more than the longest
  // wait of 9, so the idle loop was really not started.
  EXPECT_FALSE(c->IsPlayOn());
  EXPECT_EQ(SleepMarks(c), 1);
  ASSERT_NE(c->GetSleepEffect(), nullptr);
  ASSERT_NE(c->GetZzzPos(), nullptr);
  EXPECT_TRUE(Playing(c, "idle"));
  EXPECT_FALSE(c->GetIsPlay()) << "idle shows its first frame";
  t.Frames(1);
  EXPECT_TRUE(c->GetIsPlay()) << "the per-frame update gives idle its speed back";

  // Held after Init: idle loops on, no second idle.
  EXPECT_LT(StepUntil([&] { return Playing(c, "idle2"); }, 12), 0);
  c->AwakeAnimal();
  EXPECT_EQ(c->CurrentState(), State::IDLE) << "only a sleeping animal wakes";

  // happy, then idle again, then idle2 after whole seconds 5..9 of idling, again and again.
  c->SetPlay(State::HAPPY, false);
  EXPECT_TRUE(Playing(c, "happy"));
  // The limit is the length of a clip played once plus a tenth of a second for frame rounding.
  ASSERT_GT(StepUntil([&] { return Playing(c, "idle"); }, FixtureClips::once + 0.1), 0);
  EXPECT_EQ(c->CurrentState(), State::IDLE);
  for (int k = 0; k < 6; ++k) {
    // Counted from the frame in which idle was first seen again, since the previous step stopped
    // exactly there.
    const double wait = StepUntil([&] { return Playing(c, "idle2"); }, 10);
    EXPECT_EQ(c->CurrentState(), State::IDLE2);
    EXPECT_GE(wait, 5.0 - 0.04) << k;
    EXPECT_LE(wait, 9.0 + 0.06) << k;
    // Tells whole seconds from an arbitrary moment in the range: a wait of 7.03 passes, being 0.03
    // from 7, while 6.5 would fail.
    EXPECT_NEAR(wait, std::round(wait), 0.06) << "whole seconds: " << wait;
    // Leaves the loop with idle2 still playing, which the next part needs.
    if (k == 5) break;
    ASSERT_GT(StepUntil([&] { return Playing(c, "idle"); }, FixtureClips::idle2 + 0.1), 0);
  }

  // Falling asleep while idle2 plays: no second idle interrupts.
  ASSERT_TRUE(Playing(c, "idle2"));
  c->SetSleep();
  EXPECT_TRUE(Playing(c, "sleepy"));
  // SetSleep must also end the waiting task, or a second idle could break into the sleepy clip.
  EXPECT_EQ(c->RunningTaskCount(), 0u);
  t.Frames(3);
  c->AwakeAnimal();
  EXPECT_EQ(c->CurrentState(), State::SLEEPY) << "sleepy is not asleep yet";
  ASSERT_GT(StepUntil([&] { return c->CurrentState() == State::SLEEP; }, FixtureClips::sleepy + 0.1), 0);
  EXPECT_TRUE(Playing(c, "sleep"));
  EXPECT_TRUE(c->IsTaskRunning("SleepBubble"));
  Animator* mark = c->GetSleepEffect();
  // The animator needs a frame to act on what the controller set.
  t.Frames(1);
  EXPECT_EQ(mark->CurrentStateName(), "SleepBubble") << "isStart starts the bubble loop";

  // The mark follows ZzzPos and blows a bubble every 20 to 60 s of engine time.
  stage->SetLocalPosition({3, -1, 0});
  t.Frames(1);
  const Vec3 gap = c->GetSleepMark()->Position() - c->GetZzzPos()->Position();
  EXPECT_NEAR(std::abs(gap.x) + std::abs(gap.y) + std::abs(gap.z), 0.0f, 1e-4f);
  // The stage was moved to x = 3 and the mark sits half a unit to its right, hence 3.5.
  EXPECT_NEAR(c->GetSleepMark()->Position().x, 3.5f, 1e-4f);
  std::vector<double> pops;
  const double asleepAt = t->Time();
  // A pop lasts several frames; comparing with the previous frame records just the one in which it
  // begins.
  bool wasPop = false;
  // Long enough for two pops in the worst case: 60 + 60 seconds, and 5 to spare.
  while (t->Time() - asleepAt < 125) {
    t.Frames(1);
    const bool pop = mark->CurrentStateName() == "SleepBubblePop";
    if (pop && !wasPop) pops.push_back(t->Time());
    wasPop = pop;
    // Checked in each frame, since blowing bubbles must not disturb the animal's own state.
    ASSERT_EQ(c->CurrentState(), State::SLEEP);
  }
  ASSERT_GE(pops.size(), 2u);
  EXPECT_GE(pops[0] - asleepAt, 20.0 - 0.1);
  EXPECT_LE(pops[0] - asleepAt, 60.0 + 0.1);
  // Gaps between pops have a smaller tolerance than the first one, as both ends are seen with the
  // same frame precision.
  for (size_t i = 1; i < pops.size(); ++i) {
    EXPECT_GE(pops[i] - pops[i - 1], 20.0 - 0.05);
    EXPECT_LE(pops[i] - pops[i - 1], 60.0 + 0.05);
  }
  EXPECT_EQ(SleepMarks(c), 1);

  // Woken for a moment: bubbles stop, the mark drifts away, then the animal sleeps again.
  ASSERT_GE(StepUntil([&] { return mark->CurrentStateName() == "SleepBubble"; }, 2), 0);
  c->AwakeAnimal();
  EXPECT_EQ(c->CurrentState(), State::AMOUNT);
  EXPECT_TRUE(Playing(c, "aMoment"));
  EXPECT_FALSE(c->IsTaskRunning("SleepBubble"));
  // The mark was in its bubble loop when the animal woke, which is the case that leads to the
  // drifting clip.
  EXPECT_EQ(mark->CurrentStateName(), "AwakeBubble");
  c->AwakeAnimal();
  EXPECT_EQ(c->CurrentState(), State::AMOUNT) << "a waking animal is not woken twice";
  // Nothing calls SetSleep here: the end of the waking clip itself sends the animal back to sleep.
  ASSERT_GT(StepUntil([&] { return c->CurrentState() == State::SLEEP; }, FixtureClips::aMoment + 0.1), 0);
  EXPECT_TRUE(Playing(c, "sleep"));
  EXPECT_TRUE(c->IsTaskRunning("SleepBubble"));
  EXPECT_TRUE(mark->IsInState("AwakeBubble")) << "the mark is still drifting";
  // Woken again while the mark plays a clip other than the bubble's: it goes back to Idle.
  c->AwakeAnimal();
  EXPECT_EQ(mark->CurrentStateName(), "Idle");
  ASSERT_GT(StepUntil([&] { return c->CurrentState() == State::SLEEP; }, FixtureClips::aMoment + 0.1), 0);
  // One frame more than the first time, because the mark now has to leave Idle before it reaches
  // the bubble loop.
  t.Frames(2);
  EXPECT_EQ(mark->CurrentStateName(), "SleepBubble");
}

// Two clocks are at work: the clips and the wait for idle2 follow GameEnvironment's timeScale, the
// bubbles follow engine time.
TEST_F(AnimalTest, TimeScaleZeroFreezesTheAnimalButNotTheBubbles) {
  AnimationController* c = Make({}, t->CreateObject("stage"));
  c->Init();
  // Playing idle with false releases the hold left by Init and starts the wait for idle2.
  c->SetPlay(State::IDLE, false);
  t.Seconds(0.3);
  GameEnvironment::Instance().timeScale = 0;
  // The new scale reaches the clip speeds in the per-frame update, so the pose is read only after
  // one frame.
  t.Frames(1);
  const float y = BodyY(c);
  EXPECT_LT(StepUntil([&] { return Playing(c, "idle2"); }, 20), 0) << "the wait for idle2 stands still";
  EXPECT_EQ(BodyY(c), y);
  // The speed is written to all nine states, not just to the one playing, so a clip started later
  // is frozen too.
  for (int s = 0; s <= 8; ++s) {
    AnimationState* st = c->GetAnimation()->GetState(AnimationController::GetName(static_cast<State>(s)));
    ASSERT_NE(st, nullptr) << s;
    EXPECT_EQ(st->speed, 0.0f) << s;
  }
  GameEnvironment::Instance().timeScale = 1;
  t.Frames(2);
  EXPECT_NE(BodyY(c), y);
  const double wait = StepUntil([&] { return Playing(c, "idle2"); }, 10);
  // The 0.3 seconds idled before the freeze still count, so the remaining wait lies between 4.7
  // and 8.7, with 0.1 of tolerance. A wait begun anew could last up to 9.
  EXPECT_GE(wait, 5.0 - 0.3 - 0.1);
  EXPECT_LE(wait, 9.0 - 0.3 + 0.1);

  c->SetSleep();
  // Falling asleep needs the sleepy clip to run to its end, so the scale goes back to zero only
  // afterwards.
  ASSERT_GT(StepUntil([&] { return c->CurrentState() == State::SLEEP; }, FixtureClips::sleepy + 0.1), 0);
  GameEnvironment::Instance().timeScale = 0;
  // 61 seconds cover the longest gap between two bubbles, which is 60.
  EXPECT_GT(StepUntil([&] { return c->GetSleepEffect()->CurrentStateName() == "SleepBubblePop"; }, 61), 0)
      << "bubbles count engine time";
  // A frozen clip still reports that it is playing; its time merely stands still.
  EXPECT_TRUE(Playing(c, "sleep"));
}

// The per-frame speed goes to the states the animation has now, also after its clips were replaced.
TEST_F(AnimalTest, SpeedFollowsClipsReplacedAfterTheFirstFrames) {
  AnimationController* c = Make({}, t->CreateObject("stage"));
  c->Init();
  t.Frames(2);
  ClipAnimation* a = c->GetAnimation();
  std::vector<std::shared_ptr<AnimationClip>> clips;
  for (int s = 0; s <= 8; ++s) clips.push_back(a->GetClip(AnimationController::GetName(static_cast<State>(s))));
  // The clips are the same, yet the states behind them are not. A controller that kept pointers to
  // the old states would now write to objects that no longer exist.
  a->SetClips(clips);  // new states; the old ones are gone
  GameEnvironment::Instance().timeScale = 0;
  t.Frames(1);
  for (int s = 0; s <= 8; ++s) {
    AnimationState* st = a->GetState(AnimationController::GetName(static_cast<State>(s)));
    ASSERT_NE(st, nullptr) << s;
    EXPECT_EQ(st->speed, 0.0f) << s;
  }
  GameEnvironment::Instance().timeScale = 1;
}

// Init twice, a template that stores its renderers and one without sprites: one sleep mark each, and the
// renderer list never takes the mark's sprites.
TEST_F(AnimalTest, OneSleepMarkWhateverTheTemplate) {
  // The expected sizes follow from the template: body and head when gathered, the single entry of
  // a stored list, or nothing without sprites.
  const struct {
    const char* what;
    FixtureAnimalOptions o;
    size_t renderers;
  } rows[] = {
      {"gathered", {}, 2},
      {"stored list", {.storedRenderers = true}, 1},
      {"no sprites", {.withSprites = false}, 0},
  };
  for (auto& r : rows) {
    AnimationController* c = Make(r.o, t->CreateObject("stage"));
    c->Init();
    c->Init();
    // Applied after both Inits, when the mark already exists, so a gathering at this point that
    // took in the mark's sprites would show in the count.
    c->SetMask(MaskInteraction::VisibleInsideMask);
    EXPECT_EQ(SleepMarks(c), 1) << r.what;
    EXPECT_EQ(c->GetRenderers().size(), r.renderers) << r.what;
    EXPECT_NE(c->GetZzzPos(), nullptr) << r.what;
    EXPECT_NE(c->GetSleepEffect(), nullptr) << r.what;
  }
}

TEST_F(AnimalTest, DrawingSettingsReachTheCharacterButNotItsSleepMark) {
  AnimationController* c = Make({}, t->CreateObject("stage"));
  c->SetColor({1, 0, 0, 1});  // before any gathering: nothing to colour
  auto mat = std::make_shared<Material>("Night");
  c->Init(mat);
  c->SetColor({0.5f, 0.5f, 1, 1});
  c->SetMask(MaskInteraction::VisibleOutsideMask);
  // The order goes to the one sorting component of the animal and not to each sprite.
  c->SetLayerOther(7);
  EXPECT_EQ(c->GetSorting()->sortingOrder, 7);
  SceneObject* root = c->GameObject();
  for (const char* part : {"body", "body/head"}) {
    auto* sr = root->FindChild(part)->GetComponent<SpriteRenderer>();
    EXPECT_EQ(sr->material, mat) << part;
    EXPECT_FLOAT_EQ(sr->color.r, 0.5f) << part;
    EXPECT_EQ(sr->maskInteraction, MaskInteraction::VisibleOutsideMask) << part;
  }
  // Neither of these two belongs to the renderer list: one part is hidden in the template, the
  // other is the mark's bubble. Both must keep their default look.
  auto* hidden = root->FindChild("hidden")->GetComponent<SpriteRenderer>();
  auto* bubble = c->GetSleepMark()->FindChild("bubble")->GetComponent<SpriteRenderer>();
  for (SpriteRenderer* sr : {hidden, bubble}) {
    EXPECT_NE(sr->material, mat);
    EXPECT_FLOAT_EQ(sr->color.r, 1.0f);
    EXPECT_EQ(sr->maskInteraction, MaskInteraction::None);
  }
  EXPECT_EQ(c->GetCenter(), root->FindChild("Center"));
}

// The clip and the state change in each case; only the task depends on the parent. An animal
// without a parent counts as able to run.
TEST_F(AnimalTest, SecondIdleStartsOnlyWhereTheAnimalCanRun) {
  const struct {
    const char* what;
    bool parent;
    bool parentActive;
    size_t tasks;
  } rows[] = {{"active parent", true, true, 1}, {"inactive parent", true, false, 0}, {"no parent", false, true, 1}};
  for (auto& r : rows) {
    SceneObject* stage = r.parent ? t->CreateObject("stage") : nullptr;
    AnimationController* c = Make({}, stage);
    c->Init();
    // Switched off only after Init, so the animal is set up in the same way in all rows.
    if (stage) stage->SetActive(r.parentActive);
    c->SetPlay(State::HAPPY, false);
    EXPECT_TRUE(Playing(c, "happy")) << r.what;
    EXPECT_EQ(c->CurrentState(), State::HAPPY) << r.what;
    EXPECT_EQ(c->RunningTaskCount(), r.tasks) << r.what;
  }
}

TEST_F(AnimalTest, PlayedOnceItIsHeldAndFallsBackToIdle) {
  AnimationController* c = Make({}, t->CreateObject("stage"));
  c->Init();
  c->SetPlay(State::DANCE, true);
  EXPECT_TRUE(Playing(c, "rhythm"));
  // True holds the animal: no task is started that could bring a second idle.
  EXPECT_EQ(c->RunningTaskCount(), 0u);
  ASSERT_GT(StepUntil([&] { return Playing(c, "idle"); }, FixtureClips::once + 0.1), 0);
  // Clip and state part ways here. The idle clip plays, but CurrentState goes on naming what was
  // asked for.
  EXPECT_EQ(c->CurrentState(), State::DANCE) << "held: the state stays";
  EXPECT_FALSE(c->IsPlayOn());
  EXPECT_LT(StepUntil([&] { return Playing(c, "idle2"); }, 10), 0);
}

TEST_F(AnimalTest, WithoutTheSleepMarkTheAnimalStillSleeps) {
  // The fixture's constructor has written this template; it has to go before Init looks for it.
  std::filesystem::remove(res / "Animal" / "SleepMark.json");
  AnimationController* c = Make({}, t->CreateObject("stage"));
  c->Init();
  EXPECT_EQ(c->GetSleepMark(), nullptr);
  c->SetSleep();
  ASSERT_GT(StepUntil([&] { return c->CurrentState() == State::SLEEP; }, FixtureClips::sleepy + 0.1), 0);
  EXPECT_TRUE(Playing(c, "sleep"));
  // One frame gives the bubble task the chance to appear, so that its absence means something.
  t.Frames(1);
  EXPECT_FALSE(c->IsTaskRunning("SleepBubble")) << "no mark, no bubbles";
  // Waking and falling asleep again must work without touching the absent mark.
  c->AwakeAnimal();
  EXPECT_EQ(c->CurrentState(), State::AMOUNT);
  ASSERT_GT(StepUntil([&] { return c->CurrentState() == State::SLEEP; }, FixtureClips::aMoment + 0.1), 0);
}

}  // namespace
}  // namespace bt
