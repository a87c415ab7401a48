#include "Ambience.h"

namespace bt::synth {

namespace {

// Freeverb's tunings at 44.1 kHz; mutually prime lengths keep the combs from ringing together.
constexpr size_t kCombLengths[4] = {1116, 1188, 1277, 1356};
constexpr size_t kAllpassLengths[2] = {556, 441};
constexpr float kFeedback = 0.83f;
constexpr float kDamp = 0.35f;
// Brings the summed combs back to about the level of their input.
constexpr float kInputGain = 0.3f;

size_t Scaled(size_t length, int sampleRate) {
  size_t scaled = length * static_cast<size_t>(sampleRate) / 44100;
  return scaled > 0 ? scaled : 1;
}

}  // namespace

Ambience::Ambience(int sampleRate, double reverb, size_t echoSamples, double echoAmount)
    : reverb_(reverb), echoAmount_(echoAmount) {
  if (echoSamples > 0) echo_.buffer.assign(echoSamples, 0.0f);
  for (int i = 0; i < 4; ++i) combs_[i].buffer.assign(Scaled(kCombLengths[i], sampleRate), 0.0f);
  for (int i = 0; i < 2; ++i) allpasses_[i].buffer.assign(Scaled(kAllpassLengths[i], sampleRate), 0.0f);
}

float Ambience::Process(float dry) {
  float in = dry;
  if (!echo_.buffer.empty()) {
    // The line holds the echoes only, so each repeat is echoAmount of the one before.
    float delayed = echo_.buffer[echo_.pos];
    echo_.buffer[echo_.pos] = static_cast<float>(echoAmount_) * (dry + delayed);
    echo_.pos = (echo_.pos + 1) % echo_.buffer.size();
    in = dry + delayed;
  }
  if (reverb_ <= 0) return in;

  float wet = 0;
  const float input = in * kInputGain;
  for (Line& comb : combs_) {
    float out = comb.buffer[comb.pos];
    comb.store = out * (1 - kDamp) + comb.store * kDamp;
    comb.buffer[comb.pos] = input + comb.store * kFeedback;
    comb.pos = (comb.pos + 1) % comb.buffer.size();
    wet += out;
  }
  for (Line& allpass : allpasses_) {
    float buffered = allpass.buffer[allpass.pos];
    allpass.buffer[allpass.pos] = wet + buffered * 0.5f;
    allpass.pos = (allpass.pos + 1) % allpass.buffer.size();
    wet = buffered - wet;
  }
  const float r = static_cast<float>(reverb_);
  return in * (1 - 0.5f * r) + wet * r;
}

}  // namespace bt::synth
