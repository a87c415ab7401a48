#pragma once
#include <cstddef>
#include <vector>

namespace bt::synth {

// The room around the instruments: an optional tempo echo feeding a small Schroeder reverb (four damped
// combs, two allpasses). Process one sample at a time; the state carries on, so a loop can be run
// through it twice and the second time round is the steady state that wraps without a seam.
class Ambience {
 public:
  // echoSamples 0 turns the echo off.
  Ambience(int sampleRate, double reverb, size_t echoSamples, double echoAmount);

  float Process(float dry);

 private:
  struct Line {
    std::vector<float> buffer;
    size_t pos = 0;
    float store = 0;
  };

  double reverb_;
  double echoAmount_;
  Line echo_;
  Line combs_[4];
  Line allpasses_[2];
};

}  // namespace bt::synth
