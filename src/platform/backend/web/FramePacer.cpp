#include "platform/backend/web/FramePacer.h"

#include <algorithm>
#include <cmath>

namespace bt {

FramePacer::Frame FramePacer::Next(double nowMs, int targetFps) {
  const double stepMs = 1000.0 / (targetFps > 0 ? targetFps : 60);
  if (!started_) {
    started_ = true;
    lastMs_ = nowMs;
    owedMs_ = 0;
    return {1, stepMs / 1000.0};
  }
  const double elapsed = std::clamp(nowMs - lastMs_, 0.0, kMaxCatchUpMs);
  lastMs_ = nowMs;
  owedMs_ += elapsed;
  // Animation frames jitter by a millisecond or two: a step that is a fifth early still runs now, and the
  // debt it leaves is paid by the next frame, so a 60 Hz display steps exactly once per frame.
  const int steps = static_cast<int>(std::floor((owedMs_ + stepMs * 0.2) / stepMs));
  if (steps <= 0) return {};
  owedMs_ -= steps * stepMs;
  return {steps, stepMs / 1000.0};
}

}  // namespace bt
