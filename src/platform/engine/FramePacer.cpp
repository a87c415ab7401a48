#include "platform/engine/FramePacer.h"

#include <algorithm>
#include <cmath>

namespace bt {

void FramePacer::Count(double now) {
  if (!started_) return;
  owed_ += std::clamp(now - seen_, 0.0, maxCatchUp_);
  seen_ = std::max(seen_, now);
}

double FramePacer::WaitFor(double now) {
  Count(now);
  if (behind_) return 0;
  // A display's frames come on their own grid: a calm frame due within a hair of now runs now.
  const double calm = calmDue_ - kCalmSlack;
  const double until = std::max({stillUntil_, calm, stepDue_});
  if (until <= now) return 0;
  why_ = until == calm ? Why::Calm : until == stillUntil_ ? Why::Still : Why::Step;
  return until - now;
}

FramePacer::Frame FramePacer::Next(double now, int targetFps) {
  const double step = 1.0 / (targetFps > 0 ? targetFps : 60);
  if (!started_) {
    started_ = true;
    seen_ = now;
    owed_ = 0;
    return {0, 1, step};
  }
  Count(now);
  stillUntil_ = calmDue_ = stepDue_ = 0;
  Frame f;
  f.dt = step;
  if (owed_ > kMaxFineSeconds) {
    f.catchUp = std::min(owed_ - kMaxFineSeconds, kMaxCatchUpPerFrame);
    owed_ -= f.catchUp;
  }
  // Frames jitter by a millisecond or two: a step that is a fifth early still runs now, and the debt it
  // leaves is paid by the next frame, so a 60 Hz display steps exactly once per frame.
  f.steps = std::max(0, static_cast<int>(std::floor((std::min(owed_, kMaxFineSeconds) + step * 0.2) / step)));
  owed_ -= f.steps * step;
  // A wait of hours is caught up on over several frames, one after the other.
  behind_ = owed_ >= step;
  // Called early (an event, a display faster than the target): the loop waits for the step to be due.
  if (f.steps == 0 && f.catchUp <= 0) stepDue_ = now + (step * 0.8 - owed_);
  return f;
}

void FramePacer::Done(double start, const After& a) {
  if (!a.drew) {
    double wait = a.nextTimerIn;
    if (a.keptAwake) wait = std::min(wait, kStillPoll);
    stillUntil_ = wait > 0 ? start + wait : 0;
    return;
  }
  if (a.calmFps > 0 && (a.targetFps <= 0 || a.calmFps < a.targetFps) && start - touchedAt_ > kFullRateAfterTouch) {
    const double interval = 1.0 / a.calmFps;
    // On the rate's own grid while the frames keep up with it; from this frame after a gap.
    calmDue_ = lastDue_ > 0 && start >= lastDue_ - kCalmSlack && start - lastDue_ < interval ? lastDue_ + interval
                                                                                             : start + interval;
    lastDue_ = calmDue_;
    return;
  }
  lastDue_ = 0;
}

void FramePacer::Touched(double now) {
  touchedAt_ = now;
  stillUntil_ = calmDue_ = lastDue_ = 0;
}

void FramePacer::Reset() {
  started_ = behind_ = false;
  stillUntil_ = calmDue_ = lastDue_ = stepDue_ = 0;
}

double FramePacer::SleepAfter(double start, double end, int targetFps, bool visible) {
  if (count_ < 0) {
    countFrom_ = start;
    count_ = 0;
  }
  ++count_;
  if (end - countFrom_ >= 0.5) {
    if (vsync_ && targetFps > 0 && count_ / (end - countFrom_) > 1.5 * targetFps) vsync_ = false;
    countFrom_ = end;
    count_ = 0;
  }
  if ((vsync_ && visible) || targetFps <= 0) return 0;
  const double left = 1.0 / targetFps - (end - start);
  return left > 0 ? left : 0;
}

}  // namespace bt
