#pragma once
#include <vector>

#include "Score.h"

namespace bt::synth {

// Renders a score to mono samples at the score's peak level.
class Synth {
 public:
  static constexpr int kSampleRate = 44100;

  // A looped score comes out exactly one cycle long: whatever rings past the end (and the room's tail)
  // is folded onto the start, and the cycle is turned to begin at a zero crossing, so that playing it
  // over and over has no seam. A one-shot keeps its ring-out up to -60 dB and ends in a short fade.
  static std::vector<float> Render(const Score& score);
};

}  // namespace bt::synth
