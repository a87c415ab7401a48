// The atlas tools are built with the game's content only.
#ifdef BEDTIME_ART_TESTS

#include <gtest/gtest.h>

#include <cstdint>

#include "AtlasPacker.h"

namespace bt {
namespace {

// The positions start at 0, 0 and are filled in by Pack.
std::vector<PackRect> Rects(std::initializer_list<std::pair<int, int>> sizes) {
  std::vector<PackRect> out;
  for (auto [w, h] : sizes) out.push_back({w, h, 0, 0});
  return out;
}

// Gives the same sizes for the same seed on every platform, since unsigned arithmetic wraps in a
// defined way. Widths run from 8 to 307 and heights from 8 to 207. The shift drops the lowest
// bits, which repeat after few steps in this kind of generator.
std::vector<PackRect> Mixed(int n, uint32_t seed) {
  std::vector<PackRect> out;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int w = 8 + static_cast<int>((seed >> 8) % 300);
    seed = seed * 1664525u + 1013904223u;
    const int h = 8 + static_cast<int>((seed >> 8) % 200);
    out.push_back({w, h, 0, 0});
  }
  return out;
}

// Each row: a set of sprite sizes; every placement must keep its padding and stay on the page.
TEST(AtlasPacker, PlacesWithoutOverlapInsideThePage) {
  const int pad = 2;
  const std::vector<std::vector<PackRect>> cases = {
      Rects({{64, 64}}),
      Rects({{100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}}),
      Rects({{1000, 10}, {10, 1000}, {30, 30}}),
      Rects({{480, 270}, {480, 270}, {480, 270}, {64, 64}, {32, 32}, {500, 500}}),
      Mixed(60, 1),
      Mixed(200, 7),
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    // Pack writes into its argument, so it gets a copy and cases[c] keeps the sizes to compare
    // with.
    std::vector<PackRect> rects = cases[c];
    const PackResult page = AtlasPacker::Pack(rects, pad, 4096);
    ASSERT_TRUE(page.fits) << "case " << c;
    // A power of two shares no bit with the number below it: 512 & 511 is 0, but 768 & 767 is 512.
    EXPECT_EQ(page.pageW & (page.pageW - 1), 0) << "case " << c << ": width " << page.pageW;
    EXPECT_EQ(page.pageH % 4, 0) << "case " << c;
    for (size_t i = 0; i < rects.size(); ++i) {
      const PackRect& a = rects[i];
      // Each rectangle must keep its index and its size; a turned or reordered one would fail
      // here.
      EXPECT_EQ(a.w, cases[c][i].w);
      EXPECT_EQ(a.h, cases[c][i].h);
      EXPECT_GE(a.x, 0);
      EXPECT_GE(a.y, 0);
      EXPECT_LE(a.x + a.w, page.pageW) << "case " << c << " rect " << i;
      EXPECT_LE(a.y + a.h, page.pageH) << "case " << c << " rect " << i;
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const PackRect& b = rects[j];
        // One clear direction is enough. With a at x 0, 64 wide and pad 2, b is apart once it
        // starts at x 66.
        const bool apart =
            a.x + a.w + pad <= b.x || b.x + b.w + pad <= a.x || a.y + a.h + pad <= b.y || b.y + b.h + pad <= a.y;
        EXPECT_TRUE(apart) << "case " << c << ": rects " << i << " and " << j << " closer than " << pad << " px";
      }
    }
  }
}

// On a 512 page two 200 px squares take 402 px in a row and a third would need 604, so four
// squares fit and the fifth does not. An empty list counts as not fitting.
TEST(AtlasPacker, ReportsWhatDoesNotFit) {
  std::vector<PackRect> tooWide = Rects({{300, 10}});
  EXPECT_FALSE(AtlasPacker::Pack(tooWide, 2, 256).fits);
  std::vector<PackRect> tooMany = Rects({{200, 200}, {200, 200}, {200, 200}, {200, 200}, {200, 200}});
  EXPECT_FALSE(AtlasPacker::Pack(tooMany, 2, 512).fits);
  std::vector<PackRect> none;
  EXPECT_FALSE(AtlasPacker::Pack(none, 2, 512).fits);
}

TEST(AtlasPacker, SameInputSamePage) {
  std::vector<PackRect> a = Mixed(80, 3), b = Mixed(80, 3);
  const PackResult pa = AtlasPacker::Pack(a, 2, 4096), pb = AtlasPacker::Pack(b, 2, 4096);
  ASSERT_EQ(pa.pageW, pb.pageW);
  ASSERT_EQ(pa.pageH, pb.pageH);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].y, b[i].y);
  }
}

}  // namespace
}  // namespace bt

#endif
