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
    unsigned __int128 product = static_cast<unsigned __int128>(gen_()) * range;
    uint64_t low = static_cast<uint64_t>(product);
    if (low < range) {
      const uint64_t threshold = (0 - range) % range;
      while (low < threshold) {
        product = static_cast<unsigned __int128>(gen_()) * range;
        low = static_cast<uint64_t>(product);
      }
    }
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(product >> 64));
  }
  // [min, max]: both ends included.
  float Range(float min, float max) {
    if (max <= min) return min;
    const double u = static_cast<double>(gen_() >> 11) / static_cast<double>((1ULL << 53) - 1);
    return static_cast<float>(min + (static_cast<double>(max) - min) * u);
  }

 private:
  std::mt19937_64 gen_;
};

}  // namespace bt
