#pragma once
#include <cstdint>
#include <random>

namespace bt {

// The one seedable generator of the engine.
class Random {
 public:
  explicit Random(uint64_t seed = 1) : gen_(seed) {}
  void Seed(uint64_t seed) { gen_.seed(seed); }
  // [min, max): the upper end is excluded; an empty range returns min.
  // The same numbers on every standard library (std::uniform_int_distribution's are each library's own, and
  // the browser build's differs from the desktop's): the multiply-and-reject mapping GCC's library uses, so the
  // desktop keeps the sequences it always had.
  int Range(int min, int max) {
    if (max <= min) return min;
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    uint64_t low = 0;
    uint64_t high = MulHigh(gen_(), range, low);
    if (low < range) {
      const uint64_t threshold = (0 - range) % range;
      while (low < threshold) high = MulHigh(gen_(), range, low);
    }
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(high));
  }
  // [min, max]: both ends included.
  float Range(float min, float max) {
    if (max <= min) return min;
    const double u = static_cast<double>(gen_() >> 11) / static_cast<double>((1ULL << 53) - 1);
    return static_cast<float>(min + (static_cast<double>(max) - min) * u);
  }

 private:
  // The high half of a 64 x 64-bit product (the low half in `low`), from 32-bit pieces: 32-bit ARM has no
  // 128-bit integer, and one way for every processor keeps the sequences equal.
  static uint64_t MulHigh(uint64_t a, uint64_t b, uint64_t& low) {
    const uint64_t aLo = a & 0xffffffffu, aHi = a >> 32, bLo = b & 0xffffffffu, bHi = b >> 32;
    const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo;
    const uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
    low = (ll & 0xffffffffu) | (mid << 32);
    return aHi * bHi + (lh >> 32) + (hl >> 32) + (mid >> 32);
  }

  std::mt19937_64 gen_;
};

}  // namespace bt
