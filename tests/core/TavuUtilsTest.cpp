#include "core/TavuUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/draw/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "support/TestEngine.h"

namespace bt {
namespace {

using test::TestEngine;

class TavuUtilsTest : public ::testing::Test {
 protected:
  TavuUtilsTest() {
    TavuUtils::ResetForTests();
    t->SetRealTimeSource([this] { return now; });
  }
  ~TavuUtilsTest() override { TavuUtils::ResetForTests(); }
  double now = 0;
  TestEngine t;
};

TEST(TavuUtilsFormat, RoundsLikeTheDisplayPatterns) {
  const struct {
    double v;
    int intDigits, decimals;
    const char* want;
  } rows[] = {
      {12.345, 1, 2, "12.35"},  // just below the midpoint in binary, at it in 15 digits
      {0.125, 1, 2, "0.13"},    // an exact midpoint goes away from zero
      {250.0000149, 1, 2, "250.00"}, {0.004, 1, 2, "0.00"}, {0.005, 1, 2, "0.01"}, {99.996, 1, 2, "100.00"},
      {7.25, 2, 1, "07.3"},          {7.5, 2, 1, "07.5"},   {59.84, 2, 1, "59.8"}, {9.96, 2, 1, "10.0"},
      {123.45, 2, 1, "123.5"},       {0, 2, 1, "00.0"},
  };
  for (auto r : rows) EXPECT_EQ(TavuUtils::FormatFixed(r.v, r.intDigits, r.decimals), r.want) << r.v;
}

TEST_F(TavuUtilsTest, StopwatchAnswersOncePerStart) {
  EXPECT_EQ(TavuUtils::GetMilliSecond(), "don't first time.");
  now = 10;
  TavuUtils::SetFirstTime();
  now = 10.2501;  // real time is a float: 10.25010013...
  EXPECT_EQ(TavuUtils::GetMilliSecond(), "250.10ms");
  EXPECT_EQ(TavuUtils::GetMilliSecond(), "don't first time.");
}

TEST_F(TavuUtilsTest, FpsIsTheMeanRateOfAboutASecond) {
  now = 0.5;
  EXPECT_EQ(TavuUtils::GetFps(), "fps:02.0");  // the first call closes a window at once
  EXPECT_EQ(TavuUtils::GetFps(), "fps:02.0");  // same instant: no sample
  for (int i = 1; i <= 8; ++i) {
    now = 0.5 + i * 0.125;
    EXPECT_EQ(TavuUtils::GetFps(), "fps:02.0") << i;
  }
  now = 0.5 + 9 * 0.125;
  EXPECT_EQ(TavuUtils::GetFps(), "fps:08.0");
}

TEST(TavuUtilsBezier, PassesThroughItsEnds) {
  const Vec3 a(1, 2, 3), b(4, -2, 0), c(-3, 5, 1), d(7, 7, -7);
  EXPECT_EQ(TavuUtils::GetPointAtTime(a, b, c, d, 0), a);
  EXPECT_EQ(TavuUtils::GetPointAtTime(a, b, c, d, 1), d);
  const Vec3 mid = TavuUtils::GetPointAtTime(a, b, c, d, 0.5f);
  const Vec3 want = (a + b * 3 + c * 3 + d) / 8;
  EXPECT_FLOAT_EQ(mid.x, want.x);
  EXPECT_FLOAT_EQ(mid.y, want.y);
  EXPECT_FLOAT_EQ(mid.z, want.z);
}

TEST_F(TavuUtilsTest, CanvasConversions) {
  // 1920x1080 screen, camera at z -10 showing 10 units high; canvas at its reference resolution.
  SceneObject* camObj = t->CreateObject("Main Camera");
  camObj->SetPosition({2, 1, -10});
  auto* cam = camObj->AddComponent<Camera>();
  SceneObject* cvObj = t->CreateObject("Canvas");
  auto* cv = cvObj->AddComponent<Canvas>();
  cvObj->AddComponent<UiRect>();

  const struct {
    Vec3 world, canvas;
  } rows[] = {
      {{2, 1, 0}, {0, 0, 0}},                  // the centre of the view
      {{2 + 80.0f / 9, 6, 5}, {960, 540, 0}},  // top right, any depth
      {{2 - 40.0f / 9, 1 - 2.5f, 0}, {-480, -270, 0}},
  };
  for (auto r : rows) {
    const Vec3 got = TavuUtils::WorldToCanvasPoint(cv, cam, r.world);
    EXPECT_NEAR(got.x, r.canvas.x, 1e-3f);
    EXPECT_NEAR(got.y, r.canvas.y, 1e-3f);
    EXPECT_EQ(got.z, 0.0f);
  }
  cv->referenceResolution = {960, 540};  // the canvas is measured in its own units, not pixels
  EXPECT_NEAR(TavuUtils::WorldToCanvasPoint(cv, cam, {2 + 80.0f / 9, 6, 0}).x, 480, 1e-3f);

  // A rectangle placed at screen pixel (1440, 810) on an overlay canvas, whose world units are pixels.
  cv->referenceResolution = {1920, 1080};
  cv->PlaceInWorld();
  SceneObject* mark = t->CreateObject("mark", cvObj);
  auto* rect = mark->AddComponent<UiRect>();
  rect->SetAnchoredPosition({480, 270});
  rect->Layout();
  const Vec3 world = TavuUtils::CanvasPointToWorld(cv, cam, rect);
  EXPECT_NEAR(world.x, 2 + 40.0f / 9, 1e-3f);
  EXPECT_NEAR(world.y, 1 + 2.5f, 1e-3f);
  EXPECT_NEAR(world.z, 0, 1e-4f);
  EXPECT_EQ(TavuUtils::CanvasPointToWorld(cv, nullptr, rect), Vec3());
}

TEST_F(TavuUtilsTest, RandomInArrayEdgeCases) {
  EXPECT_FALSE(TavuUtils::GetRandomInArray({1, 2, 3}, 3));  // all of them is never allowed without repeats
  EXPECT_EQ(TavuUtils::GetRandomInArray({5}, 3, true), (std::vector<int>{5, 5, 5}));
  EXPECT_EQ(TavuUtils::GetRandomInArray({1, 2, 3}, 0), std::vector<int>{});
  // Cases the redraw could never finish or index: none instead of a hang.
  EXPECT_FALSE(TavuUtils::GetRandomInArray({4, 4, 4, 7}, 3));
  EXPECT_FALSE(TavuUtils::GetRandomInArray({}, 2, true));
  EXPECT_FALSE(TavuUtils::GetRandomInArray({1, 2, 3}, -1, true));
  for (int seed = 1; seed <= 50; ++seed) {
    t->Rng().Seed(static_cast<uint64_t>(seed));
    auto two = TavuUtils::GetRandomInArray({1, 2, 3}, 2);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_NE((*two)[0], (*two)[1]);
    // Uniqueness is by value: the doubled 4 comes out at most once.
    auto fromDoubled = TavuUtils::GetRandomInArray({4, 4, 7, 9}, 3);
    ASSERT_TRUE(fromDoubled);
    EXPECT_EQ(std::set<int>(fromDoubled->begin(), fromDoubled->end()).size(), 3u);
  }
}

TEST_F(TavuUtilsTest, PickersDrawBelow99999ModuloTheLength) {
  t->Rng().Seed(42);
  const int r0 = t->Rng().Range(0, 99999);
  t->Rng().Seed(42);
  EXPECT_EQ(TavuUtils::GetRandomInArray({10, 20, 30, 40, 50, 60, 70}, 1)->at(0), 10 * (r0 % 7 + 1));
  t->Rng().Seed(42);
  const std::vector<int> weights = {10, 20, 5000, 30};
  int b = r0 % 5060, want = 0;
  for (int i = 0; i < 4; ++i)
    if ((b -= weights[static_cast<size_t>(i)]) < 0) {
      want = i;
      break;
    }
  EXPECT_EQ(TavuUtils::GetRandomValueWeight(weights), want);
}

TEST_F(TavuUtilsTest, ShuffleAndWeights) {
  EXPECT_TRUE(TavuUtils::GetRandomArray({}).empty());
  std::set<std::vector<int>> orders;
  for (int i = 0; i < 40; ++i) {
    auto s = TavuUtils::GetRandomArray({4, 4, 7});
    orders.insert(s);
    std::sort(s.begin(), s.end());
    EXPECT_EQ(s, (std::vector<int>{4, 4, 7}));
  }
  EXPECT_EQ(orders.size(), 3u);  // 4,4,7 / 4,7,4 / 7,4,4

  EXPECT_EQ(TavuUtils::GetRandomValueWeight({0, 0}), 0);
  EXPECT_EQ(TavuUtils::GetRandomValueWeight({}), 0);
  int ones = 0;
  for (int i = 0; i < 4000; ++i) ones += TavuUtils::GetRandomValueWeight({1, 3});
  EXPECT_NEAR(ones / 4000.0, 0.75, 0.03);
}

}  // namespace
}  // namespace bt
