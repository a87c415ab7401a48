#pragma once

namespace bt {

// Paces engine steps on the browser's animation frames with a fixed step of the target frame rate: game time
// follows the page's clock whatever the display does. A 120 Hz display runs a 60 fps game at 60 (a step on
// every other frame); a device that draws only 8 frames a second runs seven or eight steps per drawn frame,
// so the room's timings and the sleep timer keep real time instead of slowing down.
class FramePacer {
 public:
  struct Frame {
    int steps = 0;  // update steps to run before this frame is drawn; 0: nothing to do this frame
    double dt = 0;  // seconds of each step
  };
  // `nowMs` is the animation frame's timestamp.
  Frame Next(double nowMs, int targetFps);
  // After a pause (page hidden) the next frame steps once, as if one step had passed.
  void Reset() { started_ = false; }

  // A gap longer than this (a stall) counts only this much: the game does not race to catch up.
  static constexpr double kMaxCatchUpMs = 1000;

 private:
  bool started_ = false;
  double lastMs_ = 0;
  double owedMs_ = 0;  // clock time not yet stepped; may dip a little below 0 to absorb jitter
};

}  // namespace bt
