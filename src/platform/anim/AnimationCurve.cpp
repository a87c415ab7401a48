/*
 * Builds keyframe curves from presets or JSON and evaluates them. FromJson accepts a preset name,
 * a key list or an object, and uses ReadKeys and ReadMode for the parts. The constructor works out
 * slopes for smooth curves that came without them. Evaluate finds the segment by binary search, so
 * keys must be in non-decreasing time; ReadKeys enforces this, but the constructor does not check
 * it.
 */
#include "platform/anim/AnimationCurve.h"

#include "platform/engine/Log.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/JsonFile.h"

namespace bt {

AnimationCurve::AnimationCurve(std::vector<Key> keys, Mode mode, bool tangentsGiven)
    : keys_(std::move(keys)), mode_(mode) {
  // Slopes that came with the data must skip this step, since AutoTangents overwrites both
  // tangents of every key.
  if (mode_ == Mode::Smooth && !tangentsGiven) AutoTangents();
}

AnimationCurve AnimationCurve::Linear() { return AnimationCurve({{0, 0}, {1, 1}}, Mode::Linear); }
// With these slopes the cubic reduces to a plain formula on [0, 1]: s² here (0.5 gives 0.25), 2s -
// s² for EaseOut (0.5 gives 0.75) and 3s² - 2s³ for EaseInOut.
AnimationCurve AnimationCurve::EaseIn() { return AnimationCurve({{0, 0, 0, 0}, {1, 1, 2, 2}}, Mode::Smooth, true); }
AnimationCurve AnimationCurve::EaseOut() { return AnimationCurve({{0, 0, 2, 2}, {1, 1, 0, 0}}, Mode::Smooth, true); }
AnimationCurve AnimationCurve::EaseInOut() { return AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}}, Mode::Smooth, true); }

void AnimationCurve::AutoTangents() {
  // Flat at the ends and at turning points, so a smooth curve never overshoots its keys.
  const size_t n = keys_.size();
  for (size_t i = 0; i < n; ++i) {
    float slope = 0;
    if (i > 0 && i + 1 < n) {
      const Key &a = keys_[i - 1], &b = keys_[i], &c = keys_[i + 1];
      // The product is positive only when the value moves the same way on both sides. Values 0, 1,
      // 3 at times 0, 1, 2 give the middle key a slope of 1.5; values 0, 1, 0 give 0. The time
      // test avoids dividing by zero when keys share a time.
      if ((b.value - a.value) * (c.value - b.value) > 0 && c.time > a.time)
        slope = (c.value - a.value) / (c.time - a.time);
    }
    keys_[i].inTangent = keys_[i].outTangent = slope;
  }
}

int AnimationCurve::KeyIndexAt(float t) const {
  if (keys_.empty()) return -1;
  // Finds the first key later than t and steps back one. With keys at 0, 1, 1, 2 and t = 1 the
  // answer is 2, the later of the equal pair.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), t, [](float x, const Key& k) { return x < k.time; });
  return it == keys_.begin() ? 0 : static_cast<int>(it - keys_.begin()) - 1;
}

float AnimationCurve::Evaluate(float t) const {
  // A curve without keys acts as the identity.
  if (keys_.empty()) return t;
  // NaN lands here too: it compares false with every key and would otherwise index past the last one.
  if (!(t > keys_.front().time)) return keys_.front().value;
  if (t >= keys_.back().time) return keys_.back().value;
  // The two checks above leave t strictly between the first and last key, so there are at least
  // two keys; the cap keeps i + 1 in range.
  const int i = std::min(KeyIndexAt(t), static_cast<int>(keys_.size()) - 2);
  const Key& a = keys_[static_cast<size_t>(i)];
  const Key& b = keys_[static_cast<size_t>(i) + 1];
  if (mode_ == Mode::Step) return a.value;
  const float span = b.time - a.time;
  if (span <= 0) return b.value;
  const float s = (t - a.time) / span;
  if (mode_ == Mode::Linear) return a.value + (b.value - a.value) * s;
  const float s2 = s * s, s3 = s2 * s;
  // Slopes are per unit of time while s runs from 0 to 1, hence the factor span. From (0, 0) with
  // out slope 2 to (2, 4) with in slope 0, t = 1 gives s = 0.5 and 0.125 * 2 * 2 + 0.5 * 4 = 2.5.
  return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * span * a.outTangent + (-2 * s3 + 3 * s2) * b.value +
         (s3 - s2) * span * b.inTangent;
}

bool AnimationCurve::ReadMode(const Json& j, Mode& mode, std::string& err) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "linear") {
      mode = Mode::Linear;
      return true;
    }
    if (s == "smooth") {
      mode = Mode::Smooth;
      return true;
    }
    if (s == "step") {
      mode = Mode::Step;
      return true;
    }
  }
  err = "interpolation must be \"linear\", \"smooth\" or \"step\"";
  return false;
}

// Shared by FromJson and the clip reader. On failure `keys` may hold those read so far.
bool AnimationCurve::ReadKeys(const Json& j, std::vector<Key>& keys, bool& tangentsGiven, std::string& err) {
  if (!j.is_array() || j.empty()) {
    err = "expected a non-empty list of keys [time, value]";
    return false;
  }
  keys.clear();
  tangentsGiven = false;
  for (size_t i = 0; i < j.size(); ++i) {
    const Json& k = j[i];
    const std::string where = "key " + std::to_string(i) + ": ";
    if (!k.is_array() || (k.size() != 2 && k.size() != 4)) {
      err = where + "expected [time, value] or [time, value, in, out]";
      return false;
    }
    float v[4] = {0, 0, 0, 0};
    for (size_t c = 0; c < k.size(); ++c) {
      if (!k[c].is_number()) {
        err = where + "expected numbers";
        return false;
      }
      if (!JsonFloat(k[c], v[c])) {
        err = where + "number out of range";
        return false;
      }
    }
    if (k.size() == 4) tangentsGiven = true;
    else if (tangentsGiven) {
      err = where + "give tangents for every key or for none";
      return false;
    }
    // Equal times are allowed and make a jump: [1, 0] followed by [1, 5] leaps at time 1.
    if (!keys.empty() && v[0] < keys.back().time) {
      err = where + "times must not decrease";
      return false;
    }
    keys.push_back({v[0], v[1], v[2], v[3]});
  }
  return true;
}

// `out` is assigned only on success, so a failed read leaves the old curve in place.
bool AnimationCurve::FromJson(const Json& j, AnimationCurve& out, std::string& err) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if (s == "linear") {
      out = Linear();
      return true;
    }
    if (s == "easeIn") {
      out = EaseIn();
      return true;
    }
    if (s == "easeOut") {
      out = EaseOut();
      return true;
    }
    if (s == "easeInOut") {
      out = EaseInOut();
      return true;
    }
    err = "unknown curve " + Log::Quote(s) + " (linear, easeIn, easeOut, easeInOut or a list of keys)";
    return false;
  }
  std::vector<Key> keys;
  bool tangents = false;
  Mode mode = Mode::Linear;
  if (j.is_array()) {
    if (!ReadKeys(j, keys, tangents, err)) return false;
    if (tangents) mode = Mode::Smooth;
  } else if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "keys" && it.key() != "mode") {
        err = "unknown curve field " + Log::Quote(it.key());
        return false;
      }
    auto k = j.find("keys");
    if (k == j.end()) {
      err = "a curve needs \"keys\"";
      return false;
    }
    if (!ReadKeys(*k, keys, tangents, err)) return false;
    // An explicit mode wins even when tangents are given; Evaluate then ignores them unless the
    // mode is smooth.
    if (auto m = j.find("mode"); m != j.end()) {
      if (!ReadMode(*m, mode, err)) return false;
    } else if (tangents) {
      mode = Mode::Smooth;
    }
  } else {
    err = "expected a curve name or a list of keys";
    return false;
  }
  out = AnimationCurve(std::move(keys), mode, tangents);
  return true;
}

}  // namespace bt
