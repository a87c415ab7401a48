#include <gtest/gtest.h>

#include <vector>

#include "platform/backend/web/DensityCap.h"

namespace bt {
namespace {

// Feeds `seconds` of frames at `fps` from `startMs` and returns the densities asked for, applying each.
std::vector<double> Feed(DensityCap& cap, double& density, double fps, double seconds, double startMs = 0) {
  std::vector<double> asked;
  const int frames = static_cast<int>(fps * seconds);
  for (int i = 0; i <= frames; ++i)
    if (const double d = cap.Frame(startMs + 1000.0 * i / fps, density)) {
      asked.push_back(d);
      density = d;
    }
  return asked;
}

// Each row: frames a second, starting density, the densities asked for over 20 seconds.
TEST(DensityCap, LowersTheBufferStepByStepOnlyWhereFramesAreSlow) {
  const struct {
    double fps, density;
    std::vector<double> asked;
  } rows[] = {
      {60, 3, {}},         {30, 3, {}},      {28, 2, {}}, {20, 3, {2, 1.5, 1}},
      {8, 3, {2, 1.5, 1}}, {8, 2, {1.5, 1}}, {8, 1, {}},  {15, 1.25, {1}},
  };
  for (const auto& r : rows) {
    DensityCap cap;
    double density = r.density;
    EXPECT_EQ(Feed(cap, density, r.fps, 20), r.asked) << r.fps << " fps at " << r.density;
  }
}

TEST(DensityCap, TheStartAndPausesAreNotCountedAsSlowFrames) {
  DensityCap cap;
  double density = 3;
  // The first two seconds after the start are slow (the first frames build everything), then 60 fps.
  EXPECT_TRUE(Feed(cap, density, 10, 2).empty());
  EXPECT_TRUE(Feed(cap, density, 60, 10, 2100).empty());
  // Frames that come only twice a second are a paused page, not a slow one.
  EXPECT_TRUE(Feed(cap, density, 1.5, 20, 20000).empty());
  EXPECT_EQ(density, 3);
}

}  // namespace
}  // namespace bt
