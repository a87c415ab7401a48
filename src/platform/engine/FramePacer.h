#pragma once

namespace bt {

// How long the window loop sleeps after a frame. With vsync that really waits, not at all. Without vsync,
// while the window cannot be seen, or when the driver accepts vsync and then does not wait (a virtual X
// server's software GL does that: the loop then spins as fast as it can), the loop keeps the target frame
// rate by the clock. Vsync that does not wait shows as frames far faster than the target, counted over
// half a second; once seen, the loop paces itself for good.
class FramePacer {
 public:
  explicit FramePacer(bool vsyncOn) : vsync_(vsyncOn) {}

  // Seconds to sleep after the frame that started at `start` and ended at `end` (clock seconds).
  double SleepAfter(double start, double end, double targetFps, bool visible) {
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
  bool VsyncWaits() const { return vsync_; }

 private:
  bool vsync_;
  double countFrom_ = 0;
  int count_ = -1;
};

}  // namespace bt
