/*
 * Plays a sequence of tweened objects forward and then in reverse, and checks when each object
 * starts, when the walk ends and which total duration is reported. Each case builds its scene from
 * JSON text, asks for the duration, then steps frames and notes when all of an object's own tweens
 * are first enabled in the wanted direction. GameEnvironment is reset before and after each case,
 * so that nothing carries over to the next.
 */
#include <gtest/gtest.h>

#include "core/GameEnvironment.h"
#include "effects/TweensAnimation.h"
#include "platform/anim/AlphaTween.h"
#include "platform/anim/PositionTween.h"
#include "platform/anim/RotationTween.h"
#include "platform/anim/ScaleTween.h"
#include "platform/engine/SceneObject.h"
#include "support/SceneText.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

const char* kMove =
    R"({"type": "PositionTween", "enabled": false, "from": [0, 0, 0], "to": [10, 0, 0], "duration": 1})";

// Three objects: o0 moves, o1 has all four kinds, o2 only scales. Each row: waits, then the start time of each
// object and the time the walk ends, forward and in reverse.
TEST(TweensAnimation, WalksWithItsWaitTimes) {
  const struct {
    const char* waits;
    // The plain sum of the waits, which need not be the length of the walk: [0.3] reports 0.3,
    // while three objects take 0.9 s.
    float duration;
    // Forward, wait i follows object i, and the last wait repeats when the list is too short:
    // [0.2, 0.4] starts objects at 0, 0.2 and 0.6 and ends at 0.6 + 0.4 = 1.0. Surplus waits are
    // left out, as the 0.5 in the third row.
    double fwd[3], fwdEnd;
    // In reverse the waits are read from the back of the list, and the first one repeats when they
    // run out: [0.1, 0.2, 0.3, 0.5] starts o2 at 0, o1 at 0.5 and o0 at 0.8, and ends at 1.0.
    double rev[3], revEnd;  // rev[i]: when object i is played in reverse
  } rows[] = {
      {"[0.2, 0.4]", 0.6f, {0, 0.2, 0.6}, 1.0, {0.6, 0.4, 0}, 0.8},
      {"[0.3]", 0.3f, {0, 0.3, 0.6}, 0.9, {0.6, 0.3, 0}, 0.9},
      {"[0.1, 0.2, 0.3, 0.5]", 1.1f, {0, 0.1, 0.3}, 0.6, {0.8, 0.5, 0}, 1.0},
      {"[]", 0.0f, {0, 0, 0}, 0, {0, 0, 0}, 0},  // no waits stored: everything starts at once
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.waits);
    TestEngine t;
    GameEnvironment::ResetForTests();
    const std::string move = kMove;
    test::BuildSceneText(t, R"({"objects": [
        {"id": "o0", "name": "o0", "components": [)" +
                                move + R"(]},
        {"id": "o1", "name": "o1", "components": [{"type": "UiImage"}, )" +
                                move + R"(,
          {"type": "RotationTween", "enabled": false, "duration": 10}, {"type": "ScaleTween", "enabled": false, "duration": 10},
          {"type": "AlphaTween", "enabled": false, "duration": 10}]},
        {"id": "o2", "name": "o2", "components": [{"type": "ScaleTween", "enabled": false, "duration": 10}],
          "children": [{"name": "kid", "components": [)" +
                                move + R"(]}]},
        {"name": "seq", "components": [{"type": "TweensAnimation", "list_tweenObjs": [{"ref": "o0"}, {"ref": "o1"}, {"ref": "o2"}],
          "list_waitTime": )" + std::string(r.waits) +
                                "}]}]}");
    auto* seq = t->Find("seq")->GetComponent<TweensAnimation>();
    EXPECT_FLOAT_EQ(seq->GetDuration(), r.duration);
    EXPECT_EQ(seq->totalTime, seq->GetDuration());
    EXPECT_FLOAT_EQ(seq->GetDuration(), r.duration) << "asked again, not added up again";
    EXPECT_FLOAT_EQ(seq->totalTime, r.duration);
    std::vector<std::vector<Tweener*>> tweens(3);
    for (int i = 0; i < 3; ++i) t->Find("o" + std::to_string(i))->GetComponents(tweens[static_cast<size_t>(i)]);
    // Four, because the UiImage on o1 is not a tween.
    ASSERT_EQ(tweens[1].size(), 4u);

    auto walk = [&](bool forward, const double* want, double wantEnd) {
      // -1 means not seen yet; a time once stored is not overwritten by later frames.
      double seen[3] = {-1, -1, -1};
      const double start = t->Time();
      auto look = [&] {
        for (int i = 0; i < 3; ++i)
          if (seen[i] < 0) {
            bool all = true;
            // The direction has to match as well, since the 10 s tweens from the forward walk are
            // still running when the reverse walk begins.
            for (Tweener* tw : tweens[static_cast<size_t>(i)]) all = all && tw->Enabled() && tw->IsForward() == forward;
            if (all) seen[i] = t->Time() - start;
          }
      };
      if (forward) seq->PlayForwordTween();
      else seq->PlayReverseTween();
      const char* task = forward ? "PlayForwordEvent" : "PlayReverseEvent";
      look();
      // If the play call has already finished the walk, no task runs and the end is 0.
      double end = seq->IsTaskRunning(task) ? -1 : 0;
      // Gives up after 3 s with the end still at -1, so a walk that never finishes fails the check
      // below instead of looping for ever.
      while (end < 0 && t->Time() - start < 3) {
        t.Frames(1);
        look();
        if (!seq->IsTaskRunning(task)) end = t->Time() - start;
      }
      // The tolerance of 0.04 s is a little more than two frames at 60 Hz.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], want[i], 0.04) << (forward ? "forward " : "reverse ") << i;
      EXPECT_NEAR(end, wantEnd, 0.04) << (forward ? "forward end" : "reverse end");
    };
    walk(true, r.fwd, r.fwdEnd);
    walk(false, r.rev, r.revEnd);
    EXPECT_FALSE(t->Find("o2")->FindChild("kid")->GetComponent<PositionTween>()->Enabled())
        << "a listed object's own tweens only";
    GameEnvironment::ResetForTests();
  }
}

TEST(TweensAnimation, AnEmptySequenceEndsAtOnce) {
  TestEngine t;
  GameEnvironment::ResetForTests();
  test::BuildSceneText(
      t, R"({"objects": [{"name": "seq", "components": [{"type": "TweensAnimation", "list_waitTime": [1]}]}]})");
  auto* seq = t->Find("seq")->GetComponent<TweensAnimation>();
  // There is a wait of 1 s but no object, so neither direction may leave a task behind that sits
  // the wait out.
  seq->PlayForwordTween();
  seq->PlayReverseTween();
  EXPECT_EQ(seq->RunningTaskCount(), 0u);
  GameEnvironment::ResetForTests();
}

}  // namespace
}  // namespace bt
