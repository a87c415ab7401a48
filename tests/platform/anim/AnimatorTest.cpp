/*
 * Tests the Animator's state machine: triggers, exit times, Play, any-state transitions, loop
 * counting and the reporting of graphs it refuses. Objects are mostly built from JSON templates,
 * the test engine is stepped by frames of 1/60 second or by seconds, and the state name, trigger
 * flags and animated pose are read back. The pose shows how far into a clip a state is, so it
 * tells a restart from a clip that simply ran on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "AnimTestSupport.h"
#include "platform/anim/Animator.h"
#include "platform/draw/SpriteRenderer.h"
#include "support/FixtureAnimal.h"

namespace bt {
namespace {

using test::TestEngine;

// The sleep mark fixture with pointers to the parts the tests read. They are plain pointers into
// the engine's scene, so the TestEngine has to be declared before the Mark and outlive it.
struct Mark {
  SceneObject* root;
  Animator* ani;
  SceneObject* bubble;
  explicit Mark(TestEngine& t) {
    root = test::BuildTemplate(test::FixtureSleepMarkJson(), "SleepMark.json");
    // A logged message means the fixture did not load properly. The text after << is evaluated
    // only on failure, so front() is not called on an empty log.
    EXPECT_TRUE(t.log.empty()) << t.log.front();
    ani = root->GetComponent<Animator>();
    bubble = root->FindChild("bubble");
  }
  std::vector<std::string> Clips() {
    std::vector<std::string> names;
    for (auto& info : ani->GetCurrentAnimatorClipInfo(0)) names.push_back(info.Name());
    return names;
  }
};

TEST(Animator, TriggersMoveTheStateAndStaySetUntilUsed) {
  TestEngine t;
  Mark m(t);
  EXPECT_EQ(m.ani->CurrentStateName(), "Idle");
  EXPECT_TRUE(m.Clips().empty()) << "a state without a clip plays none";
  // No transition from Idle uses isBubble: it waits.
  m.ani->SetTrigger("isBubble");
  t.Frames(5);
  EXPECT_EQ(m.ani->CurrentStateName(), "Idle");
  EXPECT_TRUE(m.ani->IsTriggerSet("isBubble"));
  m.ani->SetTrigger("isStart");
  t.Frames(1);
  // One transition is taken per frame here: isBubble is set as well and SleepBubble can use it,
  // yet the move to SleepBubblePop comes a frame later.
  EXPECT_EQ(m.ani->CurrentStateName(), "SleepBubble");
  EXPECT_FALSE(m.ani->IsTriggerSet("isStart")) << "used by the transition";
  EXPECT_NEAR(m.bubble->LocalScale().x, 0.5f, 1e-3f) << "a state starts at its clip's first frame";
  // The waiting isBubble fires as soon as a transition can use it.
  t.Frames(1);
  EXPECT_EQ(m.ani->CurrentStateName(), "SleepBubblePop");
  EXPECT_EQ(m.Clips(), std::vector<std::string>{"SleepBubblePop"});
  EXPECT_FLOAT_EQ(m.ani->GetCurrentAnimatorClipInfo(0)[0].weight, 1);
  // The clip belongs to layer 0; asking for layer 1 gives an empty list rather than an error.
  EXPECT_TRUE(m.ani->GetCurrentAnimatorClipInfo(1).empty());
}

TEST(Animator, OneShotStatesLeaveWhenTheirClipEnds) {
  TestEngine t;
  Mark m(t);
  m.ani->Play("SleepBubblePop");
  t.Seconds(0.4);
  EXPECT_EQ(m.ani->CurrentStateName(), "SleepBubblePop");
  EXPECT_NEAR(m.bubble->GetComponent<SpriteRenderer>()->color.a, 0.2f, 0.02f);
  // At 0.55 seconds in total the pop clip is over, and the state leaves by itself without a
  // trigger.
  t.Seconds(0.15);
  EXPECT_EQ(m.ani->CurrentStateName(), "SleepBubble");
  // A looping state runs on, counting its loops.
  t.Seconds(5);
  EXPECT_EQ(m.ani->CurrentStateName(), "SleepBubble");
  // The whole part counts finished loops and the fraction is the place in the current one: about 5
  // seconds at 2.5 means two loops of 2 seconds and half of a third.
  EXPECT_NEAR(m.ani->CurrentNormalizedTime(), 2.5f, 0.05f);
  EXPECT_NEAR(m.bubble->LocalScale().x, 1, 0.03f);
}

TEST(Animator, PlayRestartsAStateAtOnceAndResetTriggerTakesBackASetTrigger) {
  TestEngine t;
  Mark m(t);
  m.ani->Play("AwakeBubble");
  t.Seconds(0.5);
  EXPECT_NEAR(m.bubble->LocalPosition().y, 1.5f, 0.05f);
  // Play on the current state starts it again from time 0. The bubble climbed 1.5 in half a
  // second, or 3 per second, so one frame after the restart it stands at 3/60.
  m.ani->Play("AwakeBubble");
  t.Frames(1);
  EXPECT_NEAR(m.bubble->LocalPosition().y, 3.0f / 60, 1e-3f) << "restarted: one frame in";
  EXPECT_TRUE(m.ani->HasState("AwakeBubble"));
  EXPECT_FALSE(m.ani->HasState("Sleep"));
  m.ani->Play("Sleep");  // unknown: nothing changes
  EXPECT_EQ(m.ani->CurrentStateName(), "AwakeBubble");
  t.Seconds(1.1);
  EXPECT_EQ(m.ani->CurrentStateName(), "Idle");

  m.ani->SetTrigger("isStart");
  // Taken back before a frame has run, so no transition gets to see the trigger.
  m.ani->ResetTrigger("isStart");
  t.Frames(3);
  EXPECT_EQ(m.ani->CurrentStateName(), "Idle");
}

TEST(Animator, SwitchingOnStartsInTheDefaultStateWithTriggersClear) {
  TestEngine t;
  Mark m(t);
  m.ani->SetEnabled(false);
  // Both calls are made while the animator is off. Switching it on must drop them: the state is
  // Idle, not SleepBubble, and the trigger is clear.
  m.ani->Play("SleepBubble");
  m.ani->SetTrigger("isBubble");
  t.Frames(3);
  EXPECT_NEAR(m.ani->CurrentNormalizedTime(), 0, 1e-6f) << "a disabled animator does not run";
  m.ani->SetEnabled(true);
  EXPECT_EQ(m.ani->CurrentStateName(), "Idle");
  EXPECT_FALSE(m.ani->IsTriggerSet("isBubble"));
  // A copy runs on its own objects.
  SceneObject* copy = t->Instantiate(m.root);
  copy->GetComponent<Animator>()->Play("AwakeBubble");
  t.Seconds(0.5);
  EXPECT_NEAR(copy->FindChild("bubble")->LocalPosition().y, 1.5f, 0.05f);
  EXPECT_NEAR(m.bubble->LocalPosition().y, 0, 1e-6f);
}

TEST(Animator, AnyStateTransitionsComeFirstAndMayRefuseToRestartTheirTarget) {
  TestEngine t;
  // "*" makes the first transition start from any state, and "toSelf": false keeps it from
  // restarting Fly while Fly is running. The second leaves Fly when its clip has played once.
  const char* json = R"({"root": {"name": "star", "components": [{"type": "Animator", "controller": {
    "parameters": ["IsStart"],
    "states": [{"name": "Wait"}, {"name": "Fly", "clip": {"length": 1, "curves": [
      {"property": "localPosition.x", "keys": [[0, 0], [1, 10]]}]}}],
    "transitions": [{"from": "*", "to": "Fly", "trigger": "IsStart", "toSelf": false},
                    {"from": "Fly", "to": "Wait", "exitTime": 1}]}}]}})";
  SceneObject* star = test::BuildTemplate(json);
  auto* ani = star->GetComponent<Animator>();
  ani->SetTrigger("IsStart");
  t.Seconds(0.5);
  EXPECT_EQ(ani->CurrentStateName(), "Fly");
  ani->SetTrigger("IsStart");  // still flying: the trigger waits for the next flight
  t.Seconds(0.3);
  // 0.8 seconds into the flight x is 8. Had the second trigger restarted it at 0.5 seconds, x
  // would be about 3.
  EXPECT_NEAR(star->LocalPosition().x, 8, 0.2f);
  t.Seconds(0.3);
  EXPECT_EQ(ani->CurrentStateName(), "Fly") << "landed, and the waiting trigger sent it off again";
  // 1.1 seconds in total: landed at 1, passed through Wait and took off again, so x is only about
  // 1.
  EXPECT_LT(star->LocalPosition().x, 2);
}

// A graph of n states "S0".."Sn-1", with `any` any-state transitions and `own` transitions from S0, on
// `params` triggers.
std::string BigGraph(size_t n, size_t any, size_t own, size_t params = 1) {
  std::string g = R"({"parameters": [)";
  // The inner parentheses build a std::string first, since two C strings cannot be added. The
  // separator goes before each item but the first.
  for (size_t i = 0; i < params; ++i) g += (i ? ", " : "") + ("\"go" + std::to_string(i) + "\"");
  g += R"(], "states": [)";
  for (size_t i = 0; i < n; ++i) g += (i ? ", " : "") + (R"({"name": "S)" + std::to_string(i) + "\"}");
  g += R"(], "transitions": [)";
  // Any-state transitions come first, and transition i leads to state i % n, so the first of them
  // goes to S0. n must not be 0 when there are transitions.
  for (size_t i = 0; i < any + own; ++i)
    g += (i ? ", " : "") + std::string(i < any ? R"({"from": "*", )" : R"({"from": "S0", )") + R"("to": "S)" +
         std::to_string(i % n) + R"(", "trigger": "go0"})";
  return g + "]}";
}

// A graph at the caps loads and runs, its any-state transitions listed once and still tested first.
TEST(Animator, AGraphAtTheCapsLoadsAndRuns) {
  TestEngine t;
  // 4088 any-state transitions and 8 from S0 make exactly the 4096 allowed, over 1024 states.
  const std::string graph = BigGraph(AnimatorController::kMaxStates, AnimatorController::kMaxTransitions - 8, 8);
  SceneObject* o = test::BuildTemplate(
      R"({"root": {"name": "o", "components": [{"type": "Animator", "controller": )" + graph + "}]}}", "big.json");
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(t.log.empty()) << t.log.front();
  auto* ani = o->GetComponent<Animator>();
  ani->Play("S5");
  t.Frames(1);
  ani->SetTrigger("go0");
  t.Frames(1);
  EXPECT_EQ(ani->CurrentStateName(), "S0") << "the first any-state transition wins";
  // S0's own transitions have indices 4088 to 4095 and lead to S1016 up to S1023. Ending in S0
  // therefore shows that an any-state transition was tested before them.
  ani->Play("S0");
  t.Frames(1);
  ani->SetTrigger("go0");
  t.Frames(1);
  EXPECT_EQ(ani->CurrentStateName(), "S0") << "and comes before the state's own (to S0 too, restarting it)";
}

TEST(Animator, BrokenGraphsAreReportedWithFileAndReason) {
  const size_t states = AnimatorController::kMaxStates, transitions = AnimatorController::kMaxTransitions;
  const struct {
    std::string controller;
    const char* expect;
  } rows[] = {
      // Beyond the caps: once, any-state transitions were copied into every state (gigabytes for a 2 MB file).
      {BigGraph(states + 1, 0, 0), "more than 1024 states"},
      {BigGraph(states, transitions + 1, 0), "more than 4096 transitions"},
      {BigGraph(2, 0, 0, AnimatorController::kMaxParameters + 1), "more than 1024 parameters"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "trigger": "go"}]})",
       "to must name a state"},
      {R"({"states": [{"name": "A"}], "transitions": [{"to": "A", "trigger": "go"}]})",
       "trigger must name a parameter"},
      {R"({"states": [{"name": "A"}], "transitions": [{"to": "A"}]})", "needs a trigger or an exitTime"},
      {R"({"states": [{"name": "A"}, {"name": "A"}]})", "two states named 'A'"},
      {R"({"states": []})", "non-empty list of states"},
      {R"({"states": [{"name": "A", "clip": "Nowhere/clip"}]})", "clip not found"},
      {R"("Animal/NoSuchController")", "controller not found"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.controller.substr(0, 80));
    // A new engine for each row, so its log holds messages from this graph alone.
    TestEngine t;
    SceneObject* o = test::BuildTemplate(
        std::string(R"({"root": {"name": "o", "components": [{"type": "Animator", "controller": )") + r.controller +
            "}]}}",
        "graph.json");
    // The object is still created when its controller is refused; the fault is reported in the
    // log.
    ASSERT_NE(o, nullptr);
    ASSERT_FALSE(t.log.empty()) << r.controller;
    EXPECT_NE(t.log.back().find("graph.json"), std::string::npos) << t.log.back();
    EXPECT_NE(t.log.back().find(r.expect), std::string::npos) << t.log.back();
    auto* ani = o->GetComponent<Animator>();
    // The animator left without a usable graph must take triggers, Play and frames without
    // crashing, and play no clip.
    ani->SetTrigger("go");
    ani->Play("A");
    t.Frames(2);
    EXPECT_TRUE(ani->GetCurrentAnimatorClipInfo(0).empty());
  }
}

}  // namespace
}  // namespace bt

namespace bt {
namespace {

TEST(Animator, GraphsBuiltInCodeThatMakeNoSenseDoNotCrashIt) {
  TestEngine t;
  SceneObject* o = t->CreateObject("o");
  auto* ani = o->AddComponent<Animator>();
  auto empty = std::make_shared<AnimatorController>();
  // There are no states, so this index points at nothing, and the animator has to cope with it.
  empty->defaultState = 3;
  ani->SetController(empty);
  ani->SetTrigger("x");
  ani->Play("A");
  t.Frames(2);
  EXPECT_EQ(ani->CurrentStateName(), "");
  EXPECT_TRUE(ani->GetCurrentAnimatorClipInfo(0).empty());

  // Swapping the field for a smaller graph while in a state it lacks falls back to its default state.
  auto big = std::make_shared<AnimatorController>();
  big->states = {{"A", nullptr}, {"B", nullptr}, {"C", nullptr}};
  big->Finish();
  ani->SetController(big);
  ani->Play("C");
  auto small = std::make_shared<AnimatorController>();
  small->states = {{"Only", nullptr}};
  small->parameters = {"go"};
  small->transitions = {AnimatorTransition{-1, 0, 0, false, 1, false}};
  small->Finish();
  // Assigned to the field directly, not through SetController, while the animator is in the third
  // state. The new graph has a single state, so the old index would lie past its end.
  ani->controller = small;
  ani->SetTrigger("go");
  t.Frames(2);
  EXPECT_EQ(ani->CurrentStateName(), "Only");
}

// A looping clip far shorter than a frame wraps more times per frame than an int counts; the loop count
// and the normalized time stay sane and never run backwards.
TEST(Animator, TinyLoopingClipNeverOverflowsItsLoopCount) {
  // 1e-45 is stored as the smallest positive float, about 1.4e-45. One frame of 1/60 second then
  // holds about 1e43 loops, far beyond an int and even beyond the largest float.
  TestEngine t;
  SceneObject* root = test::BuildTemplate(R"({"root": {"name": "M", "components": [{"type": "Animator", "controller": {
    "states": [{"name": "Spin", "loop": true, "clip": {"wrap": "loop", "length": 1e-45,
      "curves": [{"property": "localPosition.x", "keys": [[0, 0], [1e-45, 1]]}]}}]}}]}})");
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(t.log.empty()) << t.log.front();
  Animator* ani = root->GetComponent<Animator>();
  float last = 0;
  // The ordinary frame after the two huge steps checks that the time does not fall back once it
  // has grown very large.
  for (float dt : {1 / 60.f, 1 / 60.f, 1000.f, 1e30f, 1 / 60.f}) {
    t->Step(dt);
    const float now = ani->CurrentNormalizedTime();
    EXPECT_TRUE(std::isfinite(now) && now >= last) << "after a step of " << dt << ": " << now;
    last = now;
    EXPECT_TRUE(std::isfinite(root->LocalPosition().x));
  }
}

}  // namespace
}  // namespace bt
