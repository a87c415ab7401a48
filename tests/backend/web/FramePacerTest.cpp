#include <gtest/gtest.h>

#include "platform/backend/web/FramePacer.h"

namespace bt {
namespace {

// Each row: display rate, target frame rate, the engine steps expected in one second of animation frames.
TEST(FramePacer, StepsAtTheTargetRateOnAnyDisplay) {
  const struct {
    double hz;
    int fps;
    int steps;
  } rows[] = {
      {60, 60, 60}, {120, 60, 60}, {144, 60, 72}, {60, 30, 30}, {120, 30, 30}, {50, 60, 50}, {60, 0, 60},
  };
  for (auto r : rows) {
    FramePacer p;
    int steps = 0;
    double time = 0;
    // Timestamps jitter by up to a millisecond, as browsers' do.
    for (int i = 1; i <= static_cast<int>(r.hz); ++i) {
      const double dt = p.Next(1000.0 * i / r.hz + ((i % 3) - 1) * 0.5, r.fps);
      if (dt < 0) continue;
      ++steps;
      time += dt;
    }
    EXPECT_NEAR(steps, r.steps, 1) << r.hz << " Hz, " << r.fps << " fps";
    EXPECT_NEAR(time, 1.0, 0.05) << r.hz << " Hz, " << r.fps << " fps";
  }
}

TEST(FramePacer, ALongGapIsCappedAndAPauseRestartsCalmly) {
  FramePacer p;
  p.Next(0, 60);
  EXPECT_DOUBLE_EQ(p.Next(5000, 60), 0.1);
  p.Reset();
  EXPECT_NEAR(p.Next(90000, 60), 1.0 / 60, 1e-9);
  EXPECT_NEAR(p.Next(90016.7, 60), 0.0167, 1e-4);
}

}  // namespace
}  // namespace bt
