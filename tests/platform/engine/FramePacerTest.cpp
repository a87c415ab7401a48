#include "platform/engine/FramePacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace bt {
namespace {

// Drives a pacer as the page does, one call per display frame (timestamps jittered by up to half a
// millisecond), every frame drawing something new; returns the engine seconds stepped.
struct Paced {
  long long steps = 0, drawn = 0;
  int most = 0;
  double time = 0;
};
Paced Display(FramePacer& p, double hz, int fps, int calm, double seconds, double from = 0) {
  Paced r;
  const int frames = static_cast<int>(std::lround(seconds * hz));
  for (int i = 0; i <= frames; ++i) {
    const double t = from + i / hz + (i > 0 ? ((i % 3) - 1) * 0.0005 : 0);
    if (p.WaitFor(t) > 0) continue;
    const FramePacer::Frame f = p.Next(t, fps);
    r.time += f.catchUp + f.steps * f.dt;
    r.steps += f.steps;
    r.most = std::max(r.most, f.steps);
    if (f.steps == 0) continue;
    ++r.drawn;
    p.Done(t, {true, fps, calm, FramePacer::kInfinity, true});
  }
  return r;
}

// Each row: display rate (or how often a slow device draws), target and calm frame rates, and per second the
// steps and drawn frames expected, with the most steps one drawn frame may run.
TEST(FramePacer, DisplaysAndTargets) {
  const struct {
    double hz;
    int fps, calm;
    int steps, drawn, most;
  } rows[] = {
      {60, 60, 0, 60, 60, 1},  {120, 60, 0, 60, 60, 1},  {144, 60, 0, 60, 60, 1},  {60, 30, 0, 30, 30, 1},
      {120, 30, 0, 30, 30, 1}, {50, 60, 0, 60, 50, 2},   {60, 0, 0, 60, 60, 1},    {30, 60, 0, 60, 30, 2},
      {15, 60, 0, 60, 15, 5},  {8, 60, 0, 60, 8, 9},     {8, 30, 0, 30, 8, 5},     {1, 60, 0, 60, 1, 61},
      {60, 60, 24, 60, 24, 3}, {120, 60, 24, 60, 24, 4}, {144, 60, 24, 60, 24, 4}, {50, 60, 24, 60, 24, 4},
      {60, 60, 10, 60, 10, 7}, {120, 60, 10, 60, 10, 7}, {8, 60, 24, 60, 8, 9},    {60, 30, 10, 30, 10, 4},
      {60, 24, 24, 24, 24, 1},
  };
  for (auto r : rows) {
    FramePacer p(FramePacer::kPageCatchUp);
    const double seconds = 20;
    const Paced run = Display(p, r.hz, r.fps, r.calm, seconds);
    const int fps = r.fps > 0 ? r.fps : 60;
    const std::string what =
        std::to_string(r.hz) + " Hz, " + std::to_string(r.fps) + " fps, calm " + std::to_string(r.calm);
    EXPECT_NEAR(run.steps / seconds, r.steps, 0.1) << what;
    EXPECT_NEAR(run.drawn / seconds, r.drawn, 0.15) << what;
    EXPECT_LE(run.most, r.most) << what;
    EXPECT_NEAR(run.time, seconds, 1.0 / fps + 0.002) << what << ": game time keeps the clock";
  }
}

// A whole night at the frame rates slow devices reach, down to one drawn frame a second and a little under:
// game time stays within a step (and the last frame's jitter) of the clock.
TEST(FramePacer, GameTimeKeepsTheClockOverANight) {
  for (double hz : {0.9, 1.0, 7.3, 11.0, 29.0}) {
    FramePacer p;
    const Paced run = Display(p, hz, 60, 10, 30 * 60);
    EXPECT_NEAR(run.time, std::lround(30 * 60 * hz) / hz, 1.0 / 60 + 0.001) << hz << " frames a second";
  }
}

TEST(FramePacer, WaitsAndCatchUps) {
  {
    // The page: a stall of five seconds catches up one second, not five; a pause restarts with one step;
    // a clock that goes backwards runs nothing rather than negative time.
    FramePacer p(FramePacer::kPageCatchUp);
    p.Next(0, 60);
    const FramePacer::Frame stall = p.Next(5, 60);
    EXPECT_NEAR(stall.catchUp + stall.steps * stall.dt, FramePacer::kPageCatchUp, 1.0 / 60);
    p.Reset();
    EXPECT_EQ(p.Next(90, 60).steps, 1);
    EXPECT_EQ(p.Next(90.0167, 60).steps, 1);
    const FramePacer::Frame back = p.Next(80, 60);
    EXPECT_EQ(back.steps, 0);
    EXPECT_EQ(back.catchUp, 0);
  }
  {
    // The window after a still wait of ten minutes: all of it is stepped, the most of it in long steps,
    // over frames one after the other that never take more than a minute of it each.
    FramePacer p;
    p.Next(0, 60);
    p.Done(0, {false, 60, 0, FramePacer::kInfinity, false});
    EXPECT_TRUE(std::isinf(p.WaitFor(1))) << "nothing moves and no timer waits: until an event";
    EXPECT_EQ(p.Waiting(), FramePacer::Why::Still);
    EXPECT_TRUE(std::isinf(p.WaitFor(600)));
    p.Woken();
    EXPECT_EQ(p.WaitFor(600), 0);
    double stepped = 0;
    int frames = 0;
    for (double t = 600; p.WaitFor(t) == 0 && frames < 100; t += 0.001, ++frames) {
      const FramePacer::Frame f = p.Next(t, 60);
      EXPECT_LE(f.catchUp, FramePacer::kMaxCatchUpPerFrame);
      EXPECT_LE(f.steps, 61);
      stepped += f.catchUp + f.steps * f.dt;
      p.Done(t, {false, 60, 0, FramePacer::kInfinity, false});
    }
    EXPECT_NEAR(stepped, 600 + frames * 0.001, 1.0 / 60);
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 12);
  }
  {
    // Still, waiting for the game's next timer; while the screen is kept lit, a look in every kStillPoll.
    FramePacer p;
    p.Next(0, 60);
    p.Done(0, {false, 60, 0, 3.0, false});
    EXPECT_NEAR(p.WaitFor(1), 2.0, 1e-9);
    p.Next(3, 60);
    p.Done(3, {false, 60, 0, 3.0, true});
    EXPECT_NEAR(p.WaitFor(3), FramePacer::kStillPoll, 1e-9);
    EXPECT_EQ(p.WaitFor(3 + FramePacer::kStillPoll), 0);
  }
  {
    // A calm frame held back: other events leave it waiting, a touch runs a frame at once and the full
    // rate comes back for kFullRateAfterTouch.
    FramePacer p;
    p.Next(0, 60);
    p.Done(0, {true, 60, 10, FramePacer::kInfinity, true});
    EXPECT_NEAR(p.WaitFor(0.02), 0.08 - 0.002, 1e-9);
    EXPECT_EQ(p.Waiting(), FramePacer::Why::Calm);
    p.Woken();
    EXPECT_GT(p.WaitFor(0.03), 0);
    p.Touched(0.04);
    EXPECT_EQ(p.WaitFor(0.04), 0);
    const Paced touched = Display(p, 60, 60, 10, 1.5, 0.04);
    EXPECT_NEAR(touched.drawn, 90, 1) << "the full rate after a touch";
    const Paced calm = Display(p, 60, 60, 10, 5, 2.5);
    EXPECT_NEAR(calm.drawn, 50, 2) << "calm again";
  }
}

// Runs frames of `frameSeconds` each (the loop's own work, plus what a waiting vsync adds) and returns what
// the pacer asks to sleep after the last one.
double RunFrames(FramePacer& p, int frames, double frameSeconds, bool visible = true, double* clock = nullptr) {
  double t = clock ? *clock : 0, sleep = 0;
  for (int i = 0; i < frames; ++i) {
    sleep = p.SleepAfter(t, t + frameSeconds, 60, visible);
    t += frameSeconds + sleep;
  }
  if (clock) *clock = t;
  return sleep;
}

TEST(FramePacer, SleepsOnlyWhenNothingElseHoldsTheFrameRate) {
  {
    FramePacer vsync(FramePacer::kWindowCatchUp, true);  // a display that waits: frames of 1/60 s
    EXPECT_EQ(RunFrames(vsync, 120, 1.0 / 60), 0);
    EXPECT_TRUE(vsync.VsyncWaits());
  }
  {
    FramePacer none(FramePacer::kWindowCatchUp, false);  // no vsync: the rest of each 1/60 s is slept
    EXPECT_NEAR(RunFrames(none, 5, 0.004), 1.0 / 60 - 0.004, 1e-9);
  }
  {
    FramePacer hidden(FramePacer::kWindowCatchUp, true);  // vsync, but a minimised window does not wait
    EXPECT_NEAR(RunFrames(hidden, 5, 0.004, false), 1.0 / 60 - 0.004, 1e-9);
  }
  {
    // Vsync claimed but not waiting: frames of 2 ms. Within half a second the pacer sees it and paces.
    FramePacer spinning(FramePacer::kWindowCatchUp, true);
    double clock = 0;
    EXPECT_EQ(RunFrames(spinning, 200, 0.002, true, &clock), 0) << "not yet counted";
    const double sleep = RunFrames(spinning, 60, 0.002, true, &clock);
    EXPECT_FALSE(spinning.VsyncWaits());
    EXPECT_NEAR(sleep, 1.0 / 60 - 0.002, 1e-9);
    RunFrames(spinning, 120, 0.002, true, &clock);
    EXPECT_FALSE(spinning.VsyncWaits());
  }
  {
    // A slow machine with real vsync: below the target is not "not waiting".
    FramePacer slow(FramePacer::kWindowCatchUp, true);
    EXPECT_EQ(RunFrames(slow, 100, 1.0 / 30), 0);
    EXPECT_TRUE(slow.VsyncWaits());
  }
}

}  // namespace
}  // namespace bt
