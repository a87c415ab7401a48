/*
 * Runs the alpha, position, rotation and scale tweens inside a TestEngine and checks the value
 * they write to their object or graphic. A typical test builds a tween switched off, sets its
 * range and timing, starts it with PlayForward or PlayReverse, advances the engine by seconds or
 * frames and reads the value back. AnyTween puts the four kinds behind one scale of 0 to 1, so a
 * played time can be compared directly with the expected factor. The last two tests build tweens
 * from JSON instead and check copies, notifications and logged errors.
 */
#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "platform/anim/AlphaTween.h"
#include "platform/anim/PositionTween.h"
#include "platform/anim/RotationTween.h"
#include "platform/anim/ScaleTween.h"

namespace bt {
namespace {

using test::AnimMessageCounter;
using test::AnimTestGraphic;
using test::TestEngine;

// Absolute tolerance on the 0 to 1 scale of AnyTween::Value, so for a range of 0 to 10 it allows
// an error of 0.01 units.
constexpr float kEps = 1e-3f;

// A tween of each kind on its own object, from 0 to 10 (alpha: 0 to 1) over one second; reads back the value.
struct AnyTween {
  // Picks the branch in Make and Value and doubles as the object's name. A string other than
  // "alpha", "position" or "rotation" ends up as a scale tween.
  const char* kind;
  Tweener* tween = nullptr;
  SceneObject* object = nullptr;
  // Stays null except for "alpha", where the value lives in the graphic's colour and not in the
  // object's transform.
  AnimTestGraphic* graphic = nullptr;

  // Must run before Value, which dereferences the pointers set here. The tween is left disabled
  // because an enabled one plays by itself, which would use up time before the test starts it.
  void Make(Engine& e) {
    object = e.CreateObject(kind);
    const std::string k = kind;
    if (k == "alpha") {
      graphic = object->AddComponent<AnimTestGraphic>();
      // Alpha begins at 1 while the range begins at 0, so a reading of 0 after ResetToBeginning
      // shows that the reset itself wrote the value.
      graphic->color = Color(0.2f, 0.4f, 0.6f, 1);
      auto* t = object->AddComponent<AlphaTween>();
      t->SetRange(0, 1);
      tween = t;
    } else if (k == "position") {
      auto* t = object->AddComponent<PositionTween>();
      t->SetRange(Vec3(0), Vec3(10, 10, 10));
      tween = t;
    } else if (k == "rotation") {
      auto* t = object->AddComponent<RotationTween>();
      t->SetRange(Vec3(0), Vec3(10, 10, 10));
      tween = t;
    } else {
      auto* t = object->AddComponent<ScaleTween>();
      t->SetRange(Vec3(0), Vec3(10, 10, 10));
      tween = t;
    }
    tween->SetEnabled(false);
    tween->SetDuration(1);
  }
  // The value on the scale of 0 to 1.
  float Value() const {
    // The kinds are read on different axes (y, z and x); dividing by 10 undoes the range set in
    // Make, so a y of 5 reads as 0.5.
    const std::string k = kind;
    if (k == "alpha") return graphic->color.a;
    if (k == "position") return object->LocalPosition().y / 10;
    if (k == "rotation") return object->LocalEulerAngles().z / 10;
    return object->LocalScale().x / 10;
  }
};

TEST(Tween, EveryKindRunsForwardAndBackOverItsDuration) {
  for (const char* kind : {"alpha", "position", "rotation", "scale"}) {
    TestEngine t;
    AnyTween a{kind};
    a.Make(*t);
    a.tween->ResetToBeginning();
    EXPECT_NEAR(a.Value(), 0, kEps) << kind << " at the start";
    a.tween->PlayForward();
    EXPECT_TRUE(a.tween->Enabled());
    t.Seconds(0.5);
    EXPECT_NEAR(a.Value(), 0.5f, kEps) << kind << " half-way";
    t.Seconds(0.5);
    EXPECT_NEAR(a.Value(), 1, kEps) << kind << " at the end";
    EXPECT_FALSE(a.tween->Enabled()) << kind << " switches itself off";
    // Another second after the end must not push the value past 1 or wrap it.
    t.Seconds(1);
    EXPECT_NEAR(a.Value(), 1, kEps) << kind << " stays at the end";

    // The tween had switched itself off at factor 1. PlayReverse has to enable it again and run
    // down from there: 0.25 s gives 0.75, and the other 0.75 s gives 0.
    a.tween->PlayReverse();
    t.Seconds(0.25);
    EXPECT_NEAR(a.Value(), 0.75f, kEps) << kind << " reversing from the end";
    t.Seconds(0.75);
    EXPECT_NEAR(a.Value(), 0, kEps) << kind << " back at the start";
    EXPECT_FALSE(a.tween->Enabled());
  }
}

TEST(Tween, AlphaKeepsTheColourAndCanFadeAWholePanel) {
  TestEngine t;
  SceneObject* panel = t->CreateObject("panel");
  auto* own = panel->AddComponent<AnimTestGraphic>();
  SceneObject* child = t->CreateObject("child", panel);
  auto* inner = child->AddComponent<AnimTestGraphic>();
  inner->color = Color(1, 0, 0, 1);
  child->SetActive(false);  // hidden pieces fade with the panel too
  auto* fade = panel->AddComponent<AlphaTween>();
  fade->SetEnabled(false);
  fade->SetRange(1, 0.2f);
  fade->includeChildren = true;
  fade->ResetToBeginning();
  fade->PlayForward();
  // No duration is set on this tween, so the expected values also depend on the default running
  // out within 1.1 seconds.
  t.Seconds(1.1);
  EXPECT_NEAR(own->color.a, 0.2f, kEps);
  EXPECT_NEAR(inner->color.a, 0.2f, kEps);
  EXPECT_EQ(inner->color.r, 1);
  EXPECT_EQ(inner->color.g, 0);

  // This tween is enabled from the start, but its range is set before the engine advances. The
  // panel's fade must have stopped by now, or it would keep writing 0.2 over the child's alpha.
  auto* only = child->AddComponent<AlphaTween>();
  child->SetActive(true);
  only->SetRange(0.2f, 0.6f);
  only->ResetToBeginning();
  only->PlayForward();
  t.Seconds(1.1);
  EXPECT_NEAR(inner->color.a, 0.6f, kEps);
  EXPECT_NEAR(own->color.a, 0.2f, kEps) << "without includeChildren only its own object";
}

TEST(Tween, ReverseGoesBackFromWhereItStandsAndResetFollowsTheDirection) {
  TestEngine t;
  AnyTween a{"position"};
  a.Make(*t);
  a.tween->PlayForward();
  t.Seconds(0.3);
  a.tween->PlayReverse();
  EXPECT_NEAR(a.tween->TweenFactor(), 0.3f, kEps);
  t.Seconds(0.2);
  EXPECT_NEAR(a.Value(), 0.1f, kEps);
  t.Seconds(0.2);
  EXPECT_NEAR(a.Value(), 0, kEps);
  EXPECT_FALSE(a.tween->Enabled());

  // Reversing, the beginning is the end value.
  a.tween->ResetToBeginning();
  EXPECT_NEAR(a.Value(), 1, kEps);
  EXPECT_NEAR(a.tween->TweenFactor(), 1, kEps);
  // Playing forward from the end has nothing left to do: it finishes on the next frame.
  a.tween->PlayForward();
  t.Frames(1);
  EXPECT_FALSE(a.tween->Enabled());
  EXPECT_NEAR(a.Value(), 1, kEps);
}

// Delay and duration add up: with a delay of 0.5 s, 0.45 s still shows the start, while 1.0 s in
// total leaves 0.5 s of movement and a value of 0.5.
TEST(Tween, DelayHoldsTheStartAndRestartsWithEachReset) {
  TestEngine t;
  AnyTween a{"scale"};
  a.Make(*t);
  a.tween->SetDelay(0.5f);
  a.tween->ResetToBeginning();
  a.tween->PlayForward();
  t.Seconds(0.45);
  EXPECT_NEAR(a.Value(), 0, kEps);
  t.Seconds(0.55);
  EXPECT_NEAR(a.Value(), 0.5f, kEps);
  // A reset while playing waits out the delay again.
  a.tween->ResetToBeginning();
  t.Seconds(0.45);
  EXPECT_NEAR(a.Value(), 0, kEps);
  // Counted from the reset, 0.45 + 1.1 = 1.55 s, just past the 1.5 s that delay and duration take
  // together.
  t.Seconds(1.1);
  EXPECT_NEAR(a.Value(), 1, kEps);
  EXPECT_FALSE(a.tween->Enabled());
  // Playing it again while it runs (still in its delay, then moving) neither restarts the delay nor the run.
  a.tween->ResetToBeginning();
  a.tween->PlayForward();
  t.Seconds(0.3);
  a.tween->PlayForward();
  // 0.3 + 0.45 = 0.75 s, less the delay of 0.5, gives 0.25. Had the second PlayForward restarted
  // the delay, the value would still be 0 here.
  t.Seconds(0.45);
  EXPECT_NEAR(a.Value(), 0.25f, 0.02f);
  a.tween->PlayForward();
  t.Seconds(0.25);
  EXPECT_NEAR(a.Value(), 0.5f, 0.02f);
}

TEST(Tween, FinishedMessageIsSentOncePerPlayThrough) {
  TestEngine t;
  SceneObject* lobby = t->CreateObject("lobby");
  auto* counter = lobby->AddComponent<AnimMessageCounter>();
  AnyTween a{"rotation"};
  a.Make(*t);
  a.tween->SetOnFinished(lobby, "RollFinish");
  a.tween->PlayForward();
  t.Seconds(0.9);
  EXPECT_EQ(counter->rollFinish, 0);
  // Runs 1.9 s past the end, so a message repeated on later frames would show up as a count above
  // 1.
  t.Seconds(2);
  EXPECT_EQ(counter->rollFinish, 1);
  a.tween->ResetToBeginning();
  a.tween->PlayForward();
  t.Seconds(3);
  EXPECT_EQ(counter->rollFinish, 2);
  // Looping tweens never finish.
  a.tween->style = TweenStyle::Loop;
  a.tween->ResetToBeginning();
  a.tween->PlayForward();
  // Three whole turns and a quarter: the value wraps to 0.25, the tween stays enabled and the
  // count keeps its 2.
  t.Seconds(3.25);
  EXPECT_EQ(counter->rollFinish, 2);
  EXPECT_TRUE(a.tween->Enabled());
  EXPECT_NEAR(a.Value(), 0.25f, 0.01f);
}

TEST(Tween, ZeroDurationJumpsToTheEndOnTheNextFrame) {
  TestEngine t;
  SceneObject* lobby = t->CreateObject("lobby");
  auto* counter = lobby->AddComponent<AnimMessageCounter>();
  AnyTween a{"scale"};
  a.Make(*t);
  a.tween->SetDuration(0);
  a.tween->SetOnFinished(lobby, "RollFinish");
  a.tween->PlayForward();
  t.Frames(1);
  EXPECT_NEAR(a.Value(), 1, kEps);
  EXPECT_FALSE(a.tween->Enabled());
  a.tween->PlayReverse();
  // Two more frames than the jump needs. The count of 2 is one message for the forward run and one
  // for the reverse run, with none from the spare frames.
  t.Frames(3);
  EXPECT_NEAR(a.Value(), 0, kEps);
  EXPECT_EQ(counter->rollFinish, 2);
}

// Time passes in two idle states, tween disabled for 2 s and then object inactive for 1 s. Neither
// may count: 0.4 + 0.3 = 0.7, whereas counting either would have carried the value to 1.
TEST(Tween, DisabledTweenFreezesAndGoesOnWithoutAJump) {
  TestEngine t;
  AnyTween a{"alpha"};
  a.Make(*t);
  a.tween->ResetToBeginning();
  a.tween->PlayForward();
  t.Seconds(0.4);
  a.tween->SetEnabled(false);
  t.Seconds(2);
  EXPECT_NEAR(a.Value(), 0.4f, kEps);
  a.object->SetActive(false);
  a.tween->SetEnabled(true);
  t.Seconds(1);
  a.object->SetActive(true);
  t.Seconds(0.3);
  EXPECT_NEAR(a.Value(), 0.7f, kEps);
}

// With a duration of 1 s, ping-pong repeats every 2 s: 1.5 s is half-way down (0.5) and 2.25 s is
// a quarter into the next rise (0.25). Loop keeps the fraction, so 1.75 s gives 0.75.
TEST(Tween, StylesAndCurvesShapeTheFactor) {
  // Each row: style, curve, seconds played, expected value (0..1).
  const struct {
    TweenStyle style;
    // Maps the linear factor to the value. Ease-in-out at 0.25 gives 3 * 0.0625 - 2 * 0.015625 =
    // 0.15625. The keyed curve peaks at 0.5 and returns to 0, so 0.75 s reads 0.5 and a finished
    // run rests at 0 instead of 1.
    AnimationCurve curve;
    double seconds;
    float want;
  } rows[] = {
      {TweenStyle::PingPong, {}, 1.5, 0.5f},
      {TweenStyle::PingPong, {}, 2.25, 0.25f},
      {TweenStyle::Loop, {}, 1.75, 0.75f},
      {TweenStyle::Once, AnimationCurve::EaseIn(), 0.5, 0.25f},
      {TweenStyle::Once, AnimationCurve::EaseOut(), 0.5, 0.75f},
      {TweenStyle::Once, AnimationCurve::EaseInOut(), 0.25, 0.15625f},
      {TweenStyle::Once, AnimationCurve({{0, 0}, {0.5f, 1}, {1, 0}}, AnimationCurve::Mode::Linear), 0.75, 0.5f},
      {TweenStyle::Once, AnimationCurve({{0, 0}, {0.5f, 1}, {1, 0}}, AnimationCurve::Mode::Linear), 2, 0},
  };
  for (auto& r : rows) {
    TestEngine t;
    AnyTween a{"position"};
    a.Make(*t);
    a.tween->style = r.style;
    a.tween->curve = r.curve;
    a.tween->ResetToBeginning();
    a.tween->PlayForward();
    t.Seconds(r.seconds);
    EXPECT_NEAR(a.Value(), r.want, 2e-3f) << "style " << static_cast<int>(r.style) << " after " << r.seconds << " s";
  }
}

TEST(Tween, RotationRunsPastAWholeTurnWithoutWrapping) {
  TestEngine t;
  SceneObject* wheel = t->CreateObject("wheel");
  wheel->SetLocalEulerAngles(Vec3(0, 0, 288));
  auto* turn = wheel->AddComponent<RotationTween>();
  turn->SetEnabled(false);
  turn->duration = 0.5f;
  // The range is relative to the angle read back, 288 to 360. Half the duration adds 36 and gives
  // 324; the end must read 360, not the equivalent 0.
  const Vec3 now = wheel->LocalEulerAngles();
  turn->SetRange(now, now + Vec3(0, 0, 72));
  turn->ResetToBeginning();
  turn->PlayForward();
  t.Seconds(0.25);
  EXPECT_NEAR(wheel->LocalEulerAngles().z, 324, 0.1f);
  t.Seconds(0.5);
  EXPECT_NEAR(wheel->LocalEulerAngles().z, 360, 1e-3f);
}

TEST(Tween, LoadsFromDataAndFollowsInstantiatedCopies) {
  TestEngine t;
  const char* json = R"({"root": {"name": "menu", "id": "menu", "components": [{"type": "AnimMessageCounter"}],
    "children": [{"name": "cover", "components": [
      {"type": "AnimTestGraphic", "color": [0, 0, 0, 1]},
      {"type": "AlphaTween", "from": 1, "to": 0, "duration": 0.5, "delay": 0.25, "curve": "easeOut",
       "onFinished": {"target": {"ref": "menu"}, "message": "RollFinish"}},
      {"type": "ScaleTween", "enabled": false, "from": 0.7, "to": [1, 2, 3], "style": "pingPong",
       "onFinished": [{"message": "Other"}]}]}]}})";
  SceneObject* a = test::BuildTemplate(json);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(t.log.empty()) << t.log.front();
  // Copies the object before any time has passed, so both alpha tweens run in full: 0.25 s delay
  // plus 0.5 s duration fits in the 1 s played below.
  SceneObject* b = t->Instantiate(a);
  auto* scale = a->FindChild("cover")->GetComponent<ScaleTween>();
  // A single number in the data fills all three axes.
  EXPECT_EQ(scale->From(), Vec3(0.7f));
  EXPECT_EQ(scale->To(), Vec3(1, 2, 3));
  EXPECT_EQ(scale->style, TweenStyle::PingPong);
  EXPECT_FALSE(scale->Enabled());
  // An enabled tween plays by itself; the copy's notification goes to the copy.
  t.Seconds(1);
  EXPECT_EQ(a->GetComponent<AnimMessageCounter>()->rollFinish, 1);
  // If the copied reference still pointed at the original menu, the counts would be 2 and 0
  // instead of 1 and 1.
  EXPECT_EQ(b->GetComponent<AnimMessageCounter>()->rollFinish, 1);
  EXPECT_NEAR(b->FindChild("cover")->GetComponent<AnimTestGraphic>()->color.a, 0, kEps);
}

TEST(Tween, BadDataIsReportedOnOneLineWithFileAndField) {
  const struct {
    const char* component;
    // A fragment that the log line must contain. Curve keys are counted from 0, so "key 1" is the
    // second key, [1], which lacks its value.
    const char* expect;
  } rows[] = {
      {R"({"type": "AlphaTween", "style": "bounce"})", "AlphaTween.style"},
      {R"({"type": "ScaleTween", "curve": "wobble"})", "unknown curve 'wobble'"},
      {R"({"type": "ScaleTween", "curve": [[0, 0], [1]]})", "key 1"},
      {R"({"type": "PositionTween", "duration": -1})", "PositionTween.duration"},
      {R"({"type": "RotationTween", "onFinished": {"target": {"ref": "nobody"}, "message": "X"}})",
       "reference to nothing"},
      {R"({"type": "RotationTween", "onFinished": {"mesage": "X"}})", "unknown key 'mesage'"},
  };
  for (auto& r : rows) {
    TestEngine t;
    SceneObject* o =
        test::BuildTemplate(std::string(R"({"root": {"name": "o", "components": [)") + r.component + "]}}", "bad.json");
    // A bad field does not stop the object from being built; it costs exactly one log line, which
    // must name the file too.
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(t.log.size(), 1u) << r.component;
    EXPECT_NE(t.log[0].find("bad.json"), std::string::npos) << t.log[0];
    EXPECT_NE(t.log[0].find(r.expect), std::string::npos) << t.log[0];
    t.Frames(3);  // and the broken tween runs without harm
  }
}

}  // namespace
}  // namespace bt
