#pragma once
#include <string>
#include <vector>

#include "platform/engine/FieldCodec.h"

namespace bt {

// A function of time given by keys: linear between keys, smooth (cubic Hermite), or a step that holds each
// key's value until the next key. Before the first key and after the last it holds the end values.
class AnimationCurve {
 public:
  enum class Mode { Linear, Smooth, Step };
  struct Key {
    float time = 0, value = 0;
    // Slopes for smooth curves; computed from the neighbours unless the data gives them.
    float inTangent = 0, outTangent = 0;
  };

  AnimationCurve() = default;
  AnimationCurve(std::vector<Key> keys, Mode mode, bool tangentsGiven = false);

  // The identity on [0, 1] and the usual easing presets; all are exact on [0, 1].
  static AnimationCurve Linear();
  static AnimationCurve EaseIn();
  static AnimationCurve EaseOut();
  static AnimationCurve EaseInOut();

  float Evaluate(float t) const;
  // Index of the last key at or before t (0 before the first key); -1 when there are no keys.
  int KeyIndexAt(float t) const;

  bool Empty() const { return keys_.empty(); }
  const std::vector<Key>& Keys() const { return keys_; }
  float Duration() const { return keys_.empty() ? 0.0f : keys_.back().time; }

  // "linear" | "easeIn" | "easeOut" | "easeInOut" | [[t, v], ...] | {"keys": [[t, v(, in, out)], ...],
  // "mode": "linear" | "smooth" | "step"}. Keys must be in increasing time.
  static bool FromJson(const Json& j, AnimationCurve& out, std::string& err);
  // Reads a key list ([[t, v], ...] or [[t, v, inTangent, outTangent], ...]).
  static bool ReadKeys(const Json& j, std::vector<Key>& keys, bool& tangentsGiven, std::string& err);
  static bool ReadMode(const Json& j, Mode& mode, std::string& err);

 private:
  void AutoTangents();
  std::vector<Key> keys_;
  Mode mode_ = Mode::Linear;
};

template <>
struct FieldCodec<AnimationCurve> {
  static bool Read(const Json& j, AnimationCurve& out, LoadContext&, std::string& err) {
    return AnimationCurve::FromJson(j, out, err);
  }
};

}  // namespace bt
