#include "platform/engine/FramePacer.h"

#include <gtest/gtest.h>

namespace bt {
namespace {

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
    FramePacer vsync(true);  // a display that waits: frames of 1/60 s, nothing to add
    EXPECT_EQ(RunFrames(vsync, 120, 1.0 / 60), 0);
    EXPECT_TRUE(vsync.VsyncWaits());
  }
  {
    FramePacer none(false);  // no vsync: the rest of each 1/60 s is slept
    EXPECT_NEAR(RunFrames(none, 5, 0.004), 1.0 / 60 - 0.004, 1e-9);
  }
  {
    FramePacer hidden(true);  // vsync, but a minimised window does not wait
    EXPECT_NEAR(RunFrames(hidden, 5, 0.004, false), 1.0 / 60 - 0.004, 1e-9);
  }
  {
    // Vsync claimed but not waiting: frames of 2 ms. Within half a second the pacer sees it and paces.
    FramePacer spinning(true);
    double clock = 0;
    EXPECT_EQ(RunFrames(spinning, 200, 0.002, true, &clock), 0) << "not yet counted";
    const double sleep = RunFrames(spinning, 60, 0.002, true, &clock);
    EXPECT_FALSE(spinning.VsyncWaits());
    EXPECT_NEAR(sleep, 1.0 / 60 - 0.002, 1e-9);
    // Paced, the rate stays at the target and the pacer stays on.
    RunFrames(spinning, 120, 0.002, true, &clock);
    EXPECT_FALSE(spinning.VsyncWaits());
  }
  {
    FramePacer slow(true);  // a slow machine with real vsync: below the target is not "not waiting"
    EXPECT_EQ(RunFrames(slow, 100, 1.0 / 30), 0);
    EXPECT_TRUE(slow.VsyncWaits());
  }
}

}  // namespace
}  // namespace bt
