#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "platform/engine/Random.h"

namespace bt {
namespace {

// Seeded runs must play the same on the desktop and in the browser, whose standard libraries map random bits
// to a range differently: the engine does it itself, as GCC's library does, so old seeds keep their games.
TEST(Random, IntegerRangesAreTheSameOnEveryLibraryAndAsTheDesktopsWere) {
  const struct {
    int min, max;
  } ranges[] = {{0, 10}, {0, 2}, {-5, 5}, {3, 4}, {0, 1000003}, {INT_MIN, INT_MAX}, {-1, INT_MAX}};
  for (uint64_t seed : {1ull, 2ull, 42ull, 123456789ull}) {
    Random ours(seed);
    std::mt19937_64 gen(seed);
    for (int i = 0; i < 2000; ++i) {
      const auto& r = ranges[i % std::size(ranges)];
      const int got = ours.Range(r.min, r.max);
      ASSERT_GE(got, r.min);
      ASSERT_LT(got, r.max);
      // GCC's library maps this way only where it has 128-bit integers (not on 32-bit ARM), the engine everywhere.
#if defined(__GLIBCXX__) && defined(__SIZEOF_INT128__)
      ASSERT_EQ(got, std::uniform_int_distribution<int>(r.min, r.max - 1)(gen))
          << seed << " " << r.min << ".." << r.max;
#endif
    }
  }
  // The first draws of seed 1 in [0, 10), written down so that a change shows on any library.
  Random one(1);
  std::vector<int> first;
  for (int i = 0; i < 8; ++i) first.push_back(one.Range(0, 10));
  EXPECT_EQ(first, (std::vector<int>{1, 1, 4, 0, 3, 9, 4, 0}));
  EXPECT_EQ(one.Range(5, 5), 5);
  EXPECT_EQ(one.Range(6, 5), 6);
}

}  // namespace
}  // namespace bt
