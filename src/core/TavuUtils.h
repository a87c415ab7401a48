#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace bt {

class Camera;
class Canvas;
class UiRect;

// A static toolbox: stopwatch, frame-rate text, a cubic Bezier point and random pickers over integer arrays.
class TavuUtils {
 public:
  TavuUtils() = delete;

  static inline double firstTime = 0;
  static inline bool isGetFirstTime = false;
  static inline double fpsLastTime = 0;
  static inline int32_t frame = 0;
  static inline double timeleft = 0;
  static inline double fps = 15;
  static inline double accum = 0;

  // Puts the static fields back to their start-up values, as a new engine does by itself.
  static void ResetForTests();

  static void SetFirstTime();
  // "12.35ms" once per SetFirstTime, else "don't first time.".
  static std::string GetMilliSecond();
  // "fps:59.8"; call once a frame. The value is the mean rate over windows of about a second.
  static std::string GetFps();

  // A world point seen by _cam, relative to the canvas centre in canvas units (z 0).
  static Vec3 WorldToCanvasPoint(const Canvas* _cv, const Camera* _cam, Vec3 _pos);
  // The world point on the plane z = 0 under the screen point given by _rect's world x and y.
  static Vec3 CanvasPointToWorld(const Canvas* _cv, const Camera* _cam, const UiRect* _rect);

  static Vec3 GetPointAtTime(Vec3 firstvec, Vec3 secondvec, Vec3 thirdvec, Vec3 forthvec, float t);

  // _getCount values drawn from _array, distinct by value unless _isOverlap; none when that cannot be done.
  static std::optional<std::vector<int>> GetRandomInArray(const std::vector<int>& _array, int _getCount,
                                                          bool _isOverlap = false);
  // A shuffled copy.
  static std::vector<int> GetRandomArray(const std::vector<int>& _array);
  // An index picked with chance proportional to its weight; 0 for an empty or all-zero array.
  static int GetRandomValueWeight(const std::vector<int>& _weights);

  // Formats as a .NET custom pattern of the form "0.00" / "00.0" would: at least minIntDigits integer digits,
  // exactly `decimals` decimals, midpoints away from zero (after taking 15 significant digits).
  static std::string FormatFixed(double value, int minIntDigits, int decimals);
};

}  // namespace bt
