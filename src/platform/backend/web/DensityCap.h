#pragma once

namespace bt {

// Watches how often the page draws; where it cannot keep 30 frames a second, it asks for a lower density of
// the drawing buffer (device pixels per page pixel): 2, then 1.5, then 1. Every pixel costs on a phone's
// software or small GPU, and a sharp picture is worth less than a calm one. Once lowered it stays lowered.
class DensityCap {
 public:
  // `nowMs`: the drawn frame's timestamp; `density`: what the canvas draws at now. Returns the density to
  // draw at from now on, or 0 to keep it.
  double Frame(double nowMs, double density);

  static constexpr double kMinFps = 30;
  static constexpr double kWindowMs = 2000;

 private:
  double last_ = -1;
  double windowStart_ = 0;
  int frames_ = 0;
  int windows_ = 0;
};

}  // namespace bt
