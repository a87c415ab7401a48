#pragma once

namespace bt {

// Paces engine steps on the browser's animation frames: a step when the target frame rate's interval has
// (nearly) passed since the last one, so a 120 Hz display still runs a 60 fps game at 60, and a 30 fps target
// steps on every other frame of a 60 Hz one. The step's time is the browser clock's, capped at 0.1 s.
class FramePacer {
 public:
  // `nowMs` is the animation frame's timestamp; returns the step's seconds, or a negative number to skip.
  double Next(double nowMs, int targetFps);
  // After a pause (page hidden) the next frame steps as if one interval had passed.
  void Reset() { started_ = false; }

 private:
  bool started_ = false;
  double lastMs_ = 0;
};

}  // namespace bt
