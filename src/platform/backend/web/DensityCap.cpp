#include "platform/backend/web/DensityCap.h"

#include <initializer_list>

namespace bt {

double DensityCap::Frame(double nowMs, double density) {
  // A gap of half a second is a pause (hidden page, a stall while loading), not a frame rate: start over.
  if (last_ < 0 || nowMs - last_ > 500 || nowMs < last_) {
    last_ = windowStart_ = nowMs;
    frames_ = 0;
    return 0;
  }
  last_ = nowMs;
  ++frames_;
  if (nowMs - windowStart_ < kWindowMs) return 0;
  const double fps = frames_ * 1000.0 / (nowMs - windowStart_);
  windowStart_ = nowMs;
  frames_ = 0;
  // The first window after a start or a pause still holds the start's work.
  if (++windows_ < 2 || fps >= kMinFps * 0.9) return 0;
  for (double step : {2.0, 1.5, 1.0})
    if (density > step + 0.01) return step;
  return 0;
}

}  // namespace bt
