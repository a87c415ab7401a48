#pragma once
#include <array>
#include <string>
#include <string_view>

namespace bt::synth {

// One sine component of a voice: frequency ratio to the note, level, and the time it takes to fall to 1/e
// (0 keeps it sounding while the note is held).
struct Partial {
  double ratio = 1;
  double amp = 0;
  double decay = 0;
};

// A synthesised instrument, as data: every voice is rendered by the same loop from these settings.
struct Instrument {
  std::string_view name;
  std::array<Partial, 6> partials{};
  int partialCount = 0;
  double attack = 0.005;    // seconds, raised-cosine ramp from silence
  double hold = 0;          // struck voices ring this long past the written note before they are damped
  double release = 0.2;     // seconds of fade once the note (and its hold) is over
  double keyTrack = 0;      // higher notes decay faster: decay *= (middle C / f) ^ keyTrack
  double detuneCents = 0;   // > 0 doubles the voice a few cents apart for a slow chorus
  double vibratoDepth = 0;  // semitones
  double vibratoRate = 0;   // Hz
  double vibratoDelay = 0;  // seconds before the vibrato has faded in
  double fmRatio = 0;       // a decaying phase modulator gives struck metal its soft bite
  double fmIndex = 0;
  double fmDecay = 0;
  bool noise = false;  // low-passed noise at the note's pitch instead of partials (breath, whoosh)
  double gain = 1;     // evens out the loudness between instruments
};

// The instrument called `name`, or nullptr.
const Instrument* FindInstrument(std::string_view name);

// "musicbox, celesta, ..." for error messages.
std::string InstrumentNames();

}  // namespace bt::synth
