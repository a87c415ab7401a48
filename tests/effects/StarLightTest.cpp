/*
 * Steps a night sky frame by frame and records when its stars twinkle and its shooting stars fly;
 * the pauses are random, so the tests check bounds and spread instead of exact times. Starts are
 * seen from outside: a twinkle by its tween becoming enabled or its factor falling back, a flight
 * by the trigger set on an animator. Each test fills only one of the two lists, and two of them
 * also check that the task for the empty list is not running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/StarLight.h"
#include "platform/anim/AlphaTween.h"
#include "platform/anim/Animator.h"
#include "platform/engine/SceneLoader.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

constexpr float kFrame = 1.0f / 60;

// One star whose twinkle takes `duration`: the times at which a twinkle started.
std::vector<double> TwinkleStarts(float duration, double seconds) {
  TestEngine t;
  SceneObject* star = t->CreateObject("Star");
  auto* tween = star->AddComponent<AlphaTween>();
  tween->SetRange(0, 1);
  tween->SetDuration(duration);
  // Disabled at first, so that the first frame in which it is enabled counts as a start.
  tween->SetEnabled(false);
  auto* sky = t->CreateObject("Sky")->AddComponent<StarLight>();
  sky->stars = {tween};
  std::vector<double> starts;
  bool was = false;
  float before = 0;
  while (t->Time() < seconds) {
    t.Frames(1);
    // A restart in the frame the last twinkle ended shows only as the factor going back.
    const bool now = tween->Enabled();
    // Counts a tween that was off a frame ago, or one still on whose factor dropped, say from 0.98
    // to 0.01. The time is read after the step, so a start in the first frame is stored as 1/60,
    // not 0.
    if (now && (!was || tween->TweenFactor() < before)) starts.push_back(t->Time());
    was = now;
    before = tween->TweenFactor();
  }
  return starts;
}

TEST(StarLight, OneStarTwinklesAgainOnlyAfterItsTwinkleAndPause) {
  // Each row: twinkle length; the shortest and longest gap between two starts.
  const struct {
    float duration;
    // Starts are only seen at frame steps, so two frames, about 0.033 s, are allowed on top of the
    // longest gap: 0.6 becomes 0.633.
    double minGap, maxGap;
  } rows[] = {
      {1.0f, 1.0, 1.0 + 2 * kFrame},    // the twinkle outlasts every pause
      {0.04f, 0.05, 0.6 + 2 * kFrame},  // the pause decides
  };
  for (auto r : rows) {
    const auto starts = TwinkleStarts(r.duration, 60);
    // Even at the longest gap of 1.033 s, sixty seconds hold about 58 starts, so 20 is a loose
    // floor. The assertion also ends the test before front() could be called on an empty list.
    ASSERT_GT(starts.size(), 20u) << r.duration;
    EXPECT_NEAR(starts.front(), kFrame, 1e-6) << "the first twinkle starts on the first frame";
    double lo = 1e9, hi = 0;
    for (size_t i = 1; i < starts.size(); ++i) {
      lo = std::min(lo, starts[i] - starts[i - 1]);
      hi = std::max(hi, starts[i] - starts[i - 1]);
    }
    EXPECT_GE(lo, r.minGap - 1e-6) << r.duration;
    EXPECT_LE(hi, r.maxGap + 1e-6) << r.duration;
    // Only the short twinkle shows how the pauses spread; with the long one the gaps stay between
    // 1 and 1.033 s whatever the pause was.
    if (r.duration < 0.05f) {
      EXPECT_LT(lo, 0.2) << "short pauses happen";
      EXPECT_GT(hi, 0.45) << "long pauses happen";
    }
  }
}

// The smallest graph that has the trigger: one parameter and one state without a clip. Finish
// comes last, once both are in place.
std::shared_ptr<AnimatorController> FlightGraph() {
  auto c = std::make_shared<AnimatorController>();
  c->parameters = {"IsStart"};
  c->states.push_back({});
  c->states[0].name = "Idle";
  c->Finish();
  return c;
}

TEST(StarLight, ShootingStarsFlyOneToTenSecondsApart) {
  TestEngine t;
  std::vector<Animator*> flights;
  auto* sky = t->CreateObject("Sky")->AddComponent<StarLight>();
  for (int i = 0; i < 3; ++i) {
    auto* a = t->CreateObject("Shooting" + std::to_string(i))->AddComponent<Animator>();
    a->SetController(FlightGraph());
    flights.push_back(a);
    sky->shootingstars.push_back(a);
  }
  std::vector<double> times;
  std::vector<int> perStar(3, 0);
  // Pauses of 1 to 10 s average 5.5 s, so 300 s give about 54 flights, enough for both ends of the
  // range to turn up.
  while (t->Time() < 300) {
    t.Frames(1);
    // The graph has no transition, so a trigger stays set until taken here.
    for (int i = 0; i < 3; ++i)
      if (flights[i]->IsTriggerSet("IsStart")) {
        // Two flights in one frame would store the same time twice and break the lower bound of 1
        // s below, so this also checks that one star is picked at a time.
        times.push_back(t->Time());
        ++perStar[i];
        flights[i]->ResetTrigger("IsStart");
      }
  }
  ASSERT_GT(times.size(), 30u);
  EXPECT_NEAR(times.front(), kFrame, 1e-6) << "the first one flies on the first frame";
  double shortest = 100, longest = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 1.0 - 1e-6);
    EXPECT_LE(times[i] - times[i - 1], 10.0 + kFrame + 1e-6);
    shortest = std::min(shortest, times[i] - times[i - 1]);
    longest = std::max(longest, times[i] - times[i - 1]);
  }
  // Drawn over the whole range each time, not pinned to one end of it.
  EXPECT_LT(shortest, 2.5);
  EXPECT_GT(longest, 8.5);
  // The gaps add up to the last time minus the first, so this is their mean.
  EXPECT_NEAR((times.back() - times.front()) / static_cast<double>(times.size() - 1), 5.5, 1.0);
  for (int n : perStar) EXPECT_GT(n, 0) << "every shooting star gets picked";
  EXPECT_FALSE(sky->IsTaskRunning("StarLightAni")) << "no stars, no twinkle task";
}

TEST(StarLight, StarsTwinkleWithoutShootingStars) {
  TestEngine t;
  auto* sky = t->CreateObject("Sky")->AddComponent<StarLight>();
  std::vector<AlphaTween*> tweens;
  for (int i = 0; i < 5; ++i) {
    auto* tw = t->CreateObject("Star" + std::to_string(i))->AddComponent<AlphaTween>();
    tw->SetDuration(0.5f);
    tw->SetEnabled(false);
    tweens.push_back(tw);
    sky->stars.push_back(tw);
  }
  int starts = 0;
  std::vector<bool> was(5, false);
  std::vector<float> before(5, 0);
  for (int f = 0; f < 600; ++f) {
    t.Frames(1);
    for (int i = 0; i < 5; ++i) {
      // Starts of the five stars go into one count because the bounds below hold for the whole
      // sky, not for each star.
      if (tweens[i]->Enabled() && (!was[i] || tweens[i]->TweenFactor() < before[i])) ++starts;
      was[i] = tweens[i]->Enabled();
      before[i] = tweens[i]->TweenFactor();
    }
  }
  EXPECT_TRUE(sky->IsTaskRunning("StarLightAni"));
  EXPECT_FALSE(sky->IsTaskRunning("ShootingStarAni"));
  // Ten seconds at one twinkle every 0.05..0.6 s (plus a frame).
  EXPECT_GE(starts, 10 / (0.6 + 2 * kFrame));
  // At the shortest pause ten seconds hold 200 starts, plus one for the first, which has no pause
  // before it.
  EXPECT_LE(starts, 10 / 0.05 + 1);
}

}  // namespace
}  // namespace bt
