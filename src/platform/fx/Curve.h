#pragma once
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/FieldCodec.h"

namespace bt {

// A value over normalised time 0..1, piecewise linear between keys; no keys reads as 1 throughout.
class Curve {
 public:
  Curve() = default;
  static Curve Constant(float v) { return Curve({{0, v}}); }
  // Keys as (time, value), sorted by time.
  explicit Curve(std::vector<Vec2> keys) : keys_(std::move(keys)) {}

  float Evaluate(float t) const;
  const std::vector<Vec2>& Keys() const { return keys_; }

 private:
  std::vector<Vec2> keys_;
};

// A number is a constant; a list of [time, value] pairs with times rising within 0..1 is a curve.
template <>
struct FieldCodec<Curve> {
  static bool Read(const Json& j, Curve& out, LoadContext& ctx, std::string& err);
};

}  // namespace bt
