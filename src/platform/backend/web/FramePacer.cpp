#include "platform/backend/web/FramePacer.h"

#include <algorithm>

namespace bt {

double FramePacer::Next(double nowMs, int targetFps) {
  const double interval = targetFps > 0 ? 1000.0 / targetFps : 0;
  if (!started_) {
    started_ = true;
    lastMs_ = nowMs;
    return interval > 0 ? interval / 1000.0 : 1.0 / 60;
  }
  const double elapsed = nowMs - lastMs_;
  // Animation frames jitter by a millisecond or two: a fifth of the interval early still counts.
  if (elapsed < interval * 0.8) return -1;
  lastMs_ = nowMs;
  return std::clamp(elapsed / 1000.0, 0.0, 0.1);
}

}  // namespace bt
