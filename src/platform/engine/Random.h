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
  int Range(int min, int max) {
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(gen_);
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
