#include <gtest/gtest.h>

#include <cmath>

#include "platform/backend/web/FramePacer.h"

namespace bt {
namespace {

// Each row: display rate (or how often a slow device draws), target frame rate, the engine steps expected in
// one second of animation frames, and the most steps one drawn frame may run.
TEST(FramePacer, StepsAtTheTargetRateOnAnyDisplayAndKeepsTheClock) {
  const struct {
    double hz;
    int fps;
    int steps;
    int mostPerFrame;
  } rows[] = {
      {60, 60, 60, 1}, {120, 60, 60, 1}, {144, 60, 60, 1}, {60, 30, 30, 1}, {120, 30, 30, 1}, {50, 60, 60, 2},
      {60, 0, 60, 1},  {30, 60, 60, 2},  {15, 60, 60, 5},  {8, 60, 60, 9},  {8, 30, 30, 5},
  };
  for (auto r : rows) {
    FramePacer p;
    p.Next(0, r.fps);
    int steps = 0, most = 0;
    double time = 0;
    // Timestamps jitter by up to a millisecond, as browsers' do.
    for (int i = 1; i <= static_cast<int>(r.hz); ++i) {
      const FramePacer::Frame f = p.Next(1000.0 * i / r.hz + ((i % 3) - 1) * 0.5, r.fps);
      steps += f.steps;
      most = std::max(most, f.steps);
      time += f.steps * f.dt;
    }
    EXPECT_NEAR(steps, r.steps, 1) << r.hz << " Hz, " << r.fps << " fps";
    EXPECT_LE(most, r.mostPerFrame) << r.hz << " Hz, " << r.fps << " fps";
    EXPECT_NEAR(time, 1.0, 1.0 / (r.fps > 0 ? r.fps : 60) + 1e-9) << r.hz << " Hz, " << r.fps << " fps";
  }
}

// A whole night at the frame rates slow devices reach: game time stays within one step of the page's clock.
TEST(FramePacer, GameTimeDoesNotFallBehindOverANight) {
  for (double hz : {7.3, 8.0, 11.0, 15.0, 29.0}) {
    FramePacer p;
    p.Next(0, 60);
    double time = 0;
    const int frames = static_cast<int>(30 * 60 * hz);
    for (int i = 1; i <= frames; ++i) {
      const FramePacer::Frame f = p.Next(1000.0 * i / hz, 60);
      time += f.steps * f.dt;
    }
    EXPECT_NEAR(time, frames / hz, 1.0 / 60 + 1e-6) << hz << " frames a second";
  }
}

TEST(FramePacer, ALongGapIsCappedAndAPauseRestartsCalmly) {
  FramePacer p;
  p.Next(0, 60);
  // A stall of five seconds catches up one second, not five.
  const FramePacer::Frame stall = p.Next(5000, 60);
  EXPECT_NEAR(stall.steps * stall.dt, FramePacer::kMaxCatchUpMs / 1000, 1.0 / 60);
  p.Reset();
  const FramePacer::Frame first = p.Next(90000, 60);
  EXPECT_EQ(first.steps, 1);
  EXPECT_NEAR(first.dt, 1.0 / 60, 1e-9);
  EXPECT_EQ(p.Next(90016.7, 60).steps, 1);
  // A clock that goes backwards runs nothing rather than negative time.
  EXPECT_EQ(p.Next(80000, 60).steps, 0);
}

}  // namespace
}  // namespace bt
