/*
 * Samples a piecewise linear curve by a search from its first key and reads curves from JSON,
 * where a bare number becomes a single key. Evaluation relies on the rising times that the reader
 * enforces.
 */
#include "platform/fx/Curve.h"

namespace bt {

float Curve::Evaluate(float t) const {
  if (keys_.empty()) return 1;
  if (t <= keys_.front().x) return keys_.front().y;
  if (t >= keys_.back().x) return keys_.back().y;
  for (size_t i = 1; i < keys_.size(); ++i) {
    const Vec2 a = keys_[i - 1], b = keys_[i];
    // Equal times make a step: with keys (0, 0), (0.5, 1), (0.5, 3), (1, 3), t = 0.5 gives 1 and a
    // t just above it gives 3.
    if (t <= b.x) {
      const float span = b.x - a.x;
      return span > 0 ? a.y + (b.y - a.y) * ((t - a.x) / span) : b.y;
    }
  }
  return keys_.back().y;
}

bool FieldCodec<Curve>::Read(const Json& j, Curve& out, LoadContext& ctx, std::string& err) {
  if (j.is_number()) {
    float v = 0;
    if (!FieldCodec<float>::Read(j, v, ctx, err)) return false;
    out = Curve::Constant(v);
    return true;
  }
  if (!j.is_array()) {
    err = "expected a number or a list of [time, value] keys";
    return false;
  }
  std::vector<Vec2> keys;
  keys.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    Vec2 k;
    if (!ReadFloats(j[i], &k.x, 2, err)) {
      err = "key " + std::to_string(i) + ": " + err;
      return false;
    }
    if (k.x < 0 || k.x > 1 || (!keys.empty() && k.x < keys.back().x)) {
      err = "key " + std::to_string(i) + ": times must rise within 0..1";
      return false;
    }
    keys.push_back(k);
  }
  out = Curve(std::move(keys));
  return true;
}

}  // namespace bt
