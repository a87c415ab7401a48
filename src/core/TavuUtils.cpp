#include "core/TavuUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "platform/draw/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"

namespace bt {

namespace {
constexpr int kDrawBound = 99999;
// The pickers keep their positions in 16 bits; longer arrays are shuffled another way.
constexpr size_t kMaxPickerLength = 32767;

int Draw() { return Engine::Get().Rng().Range(0, kDrawBound); }
double Now() { return static_cast<double>(Engine::Get().RealTimeSinceStartup()); }

// The stopwatch and the frame counter follow one engine's clock; a new engine's starts at zero.
uint64_t clockOf = 0;
void FollowEngine() {
  const uint64_t engine = Engine::Get().Serial();
  if (engine == clockOf) return;
  TavuUtils::ResetForTests();
  clockOf = engine;
}
}  // namespace

void TavuUtils::ResetForTests() {
  firstTime = 0;
  isGetFirstTime = false;
  fpsLastTime = 0;
  frame = 0;
  timeleft = 0;
  fps = 15;
  accum = 0;
}

std::string TavuUtils::FormatFixed(double value, int minIntDigits, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // 15 significant digits first, then round half away from zero at the last decimal shown.
  char buf[64];
  // Fourteen decimals in exponent form give exactly 15 significant digits. The sign is left out
  // here and put back at the end. For example, 12.345 becomes 1.23450000000000e+01, so digits
  // starts with 12345 and exponent is 1.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  const int exponent = std::atoi(p + 1);
  // digits[0] has weight 10^exponent; keep the integer part and `decimals` decimals.
  const int keep = exponent + 1 + decimals;
  std::string kept;  // digits of value * 10^decimals, no leading zeros guaranteed
  // No digit survives the cut. With two decimals, 0.006 has keep 0 and its first digit rounds up
  // to give 0.01, while 0.0004 has keep -1 and is too small to round up at all.
  if (keep <= 0) {
    const bool up = keep == 0 && digits[0] >= '5';
    kept = up ? "1" : "0";
  } else {
    kept = digits.substr(0, std::min<size_t>(digits.size(), static_cast<size_t>(keep)));
    while (static_cast<int>(kept.size()) < keep) kept += '0';
    // The first dropped digit decides. 12.345 with two decimals keeps 1234, sees the 5 and becomes
    // 1235, shown as 12.35. A carry can run through all the nines: 9.996 keeps 999, turns into 000
    // and gains a leading 1, giving 10.00.
    if (static_cast<size_t>(keep) < digits.size() && digits[static_cast<size_t>(keep)] >= '5') {
      int i = static_cast<int>(kept.size()) - 1;
      for (; i >= 0 && kept[static_cast<size_t>(i)] == '9'; --i) kept[static_cast<size_t>(i)] = '0';
      if (i < 0) kept.insert(kept.begin(), '1');
      else ++kept[static_cast<size_t>(i)];
    }
  }
  while (static_cast<int>(kept.size()) < minIntDigits + decimals) kept.insert(kept.begin(), '0');
  std::string integer = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
  while (integer.size() > static_cast<size_t>(std::max(minIntDigits, 1)) && integer[0] == '0') integer.erase(0, 1);
  std::string out = integer;
  if (decimals > 0) out += "." + kept.substr(kept.size() - static_cast<size_t>(decimals));
  const bool zero = std::all_of(kept.begin(), kept.end(), [](char c) { return c == '0'; });
  // A negative value that rounds to zero loses its sign: -0.001 with two decimals is "0.00".
  if (value < 0 && !zero) out.insert(out.begin(), '-');
  return out;
}

void TavuUtils::SetFirstTime() {
  FollowEngine();
  isGetFirstTime = true;
  firstTime = Now();
}

std::string TavuUtils::GetMilliSecond() {
  FollowEngine();
  if (!isGetFirstTime) return "don't first time.";
  const double now = Now();
  const double started = firstTime;
  isGetFirstTime = false;
  firstTime = 0;
  return FormatFixed((now - started) * 1000.0, 1, 2) + "ms";
}

std::string TavuUtils::GetFps() {
  FollowEngine();
  const double now = Now();
  const double dt = now - fpsLastTime;
  // A second call within the same instant has no rate to give; it would put an infinity into the mean.
  if (dt > 0) {
    frame += 1;
    fpsLastTime = now;
    timeleft -= dt;
    accum += 1.0 / dt;
    if (timeleft < 0) {
      fps = accum / frame;
      timeleft = 1;
      accum = 0;
      frame = 0;
    }
  }
  return "fps:" + FormatFixed(fps, 2, 1);
}

Vec3 TavuUtils::WorldToCanvasPoint(const Canvas* _cv, const Camera* _cam, Vec3 _pos) {
  if (!_cv || !_cam || !_cam->GameObject()) return {};
  const Vec3 v = _cam->WorldToViewport(_pos);
  const Vec2 s = _cv->Size();
  // Moves the origin from the corner to the centre: on a canvas 1000 wide, a viewport x of 0.5
  // gives 0 and 1 gives 500.
  return {v.x * s.x - s.x * 0.5f, v.y * s.y - s.y * 0.5f, 0};
}

Vec3 TavuUtils::CanvasPointToWorld(const Canvas* _cv, const Camera* _cam, const UiRect* _rect) {
  if (!_cv || !_cam || !_cam->GameObject() || !_rect || !_rect->GameObject()) return {};
  const Vec3 p = _rect->GameObject()->Position();
  // Our canvases are not pixel-perfect, so the UI's pixel adjustment leaves the point as it is.
  const float z = _cam->GameObject()->Position().z;
  // The negated camera z serves as the depth: a camera at z = -10 asks for the point 10 units
  // away.
  return _cam->ScreenToWorld({p.x, p.y, -z});
}

Vec3 TavuUtils::GetPointAtTime(Vec3 firstvec, Vec3 secondvec, Vec3 thirdvec, Vec3 forthvec, float t) {
  // t is not clamped; 0 gives firstvec and 1 gives forthvec. At 0.5 the weights are 1/8, 3/8, 3/8
  // and 1/8.
  const float u = 1 - t;
  return firstvec * (u * u * u) + secondvec * (3 * u * u * t) + thirdvec * (3 * u * t * t) + forthvec * (t * t * t);
}

std::optional<std::vector<int>> TavuUtils::GetRandomInArray(const std::vector<int>& _array, int _getCount,
                                                            bool _isOverlap) {
  const size_t n = _array.size();
  if (_getCount < 0) return std::nullopt;
  const auto count = static_cast<size_t>(_getCount);
  // Without overlap, even a request for the whole array is refused: 3 out of 3 gives none.
  if (count >= n && !_isOverlap) return std::nullopt;
  // Redrawing until every value differs could never finish here.
  if (!_isOverlap && std::set<int>(_array.begin(), _array.end()).size() < count) return std::nullopt;
  // Guards the modulo by n below; a request for zero values with overlap still returns an empty
  // list.
  if (n == 0 && count > 0) return std::nullopt;

  std::vector<int> result(count);
  for (size_t i = 0; i < count; ++i) {
    result[i] = _array[static_cast<size_t>(Draw()) % n];
    if (i == 0 || _isOverlap) continue;
    for (size_t j = 0; j < i; ++j) {
      if (result[j] == result[i]) {
        result[i] = _array[static_cast<size_t>(Draw()) % n];
        // The loop's ++j wraps this back to 0, so the redrawn value is compared with all the
        // earlier ones again.
        j = static_cast<size_t>(-1);  // rescan from the start
      }
    }
  }
  return result;
}

std::vector<int> TavuUtils::GetRandomArray(const std::vector<int>& _array) {
  const size_t n = _array.size();
  std::vector<int> result(n);
  if (n > kMaxPickerLength) {
    // Beyond what the redraw scheme can index: a plain Fisher-Yates shuffle from the same generator.
    result = _array;
    for (size_t i = n - 1; i > 0; --i)
      std::swap(result[i], result[static_cast<size_t>(Engine::Get().Rng().Range(0, static_cast<int>(i + 1)))]);
    return result;
  }
  std::vector<int16_t> indices(n);
  for (size_t i = 0; i < n; ++i) {
    // n is at most 32767 here, so the largest index, 32766, fits in 16 bits. Indices are made
    // unique, not values, so duplicates in the input are all kept.
    indices[i] = static_cast<int16_t>(static_cast<size_t>(Draw()) % n);
    for (size_t j = 0; j < i; ++j) {
      if (indices[j] == indices[i]) {
        indices[i] = static_cast<int16_t>(static_cast<size_t>(Draw()) % n);
        j = static_cast<size_t>(-1);
      }
    }
  }
  for (size_t i = 0; i < n; ++i) result[i] = _array[static_cast<size_t>(indices[i])];
  return result;
}

int TavuUtils::GetRandomValueWeight(const std::vector<int>& _weights) {
  long long sum = 0;
  for (int w : _weights) sum += w;
  const int r = Draw();
  if (_weights.empty()) return 0;
  // Weights {1, 3, 6} sum to 10, so a draw of 47 leaves 7; subtracting 1, 3 and 6 gives 6, 3 and
  // -3, which picks index 2. A zero sum skips the modulo, and b then never drops below zero if all
  // weights are zero.
  long long b = sum == 0 ? r : r % sum;
  for (size_t i = 0; i < _weights.size(); ++i) {
    b -= _weights[i];
    if (b < 0) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace bt
