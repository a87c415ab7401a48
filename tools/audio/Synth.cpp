/*
 * Turns a parsed score into samples in stages. The passes are flattened into timed events in
 * seconds, and each event is added into one shared dry buffer. That buffer then runs in order
 * through a single stateful room effect, and the result is trimmed or looped and scaled to the
 * score's level. Sizing and rendering both use SpanSamples and the same rounding of start times,
 * which keeps each note inside the buffer. Events borrow their instrument pointers, so the score
 * must outlive them.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "Ambience.h"

namespace bt::synth {

namespace {

// Held as a double so that dividing a sample index by it gives fractional seconds, not an integer
// quotient.
constexpr double kRate = Synth::kSampleRate;
constexpr double kMiddleC = 261.6256;
// A cap on the ring-out worked out from the echo, for the most extreme settings a score allows.
constexpr double kLongestTail = 120.0;

// A table sine is plenty for 16-bit output and keeps the whole asset build to seconds.
class SineTable {
 public:
  static constexpr int kSize = 4096;
  SineTable() {
    for (int i = 0; i <= kSize; ++i) values_[i] = static_cast<float>(std::sin(2 * std::numbers::pi * i / kSize));
  }
  // phase in cycles, 0 <= phase < 1
  float At(double phase) const {
    // Interpolates linearly between neighbouring entries. The highest index for a phase below 1 is
    // 4095, so i + 1 reaches 4096, which is why the table has one entry beyond kSize.
    double x = phase * kSize;
    int i = static_cast<int>(x);
    float f = static_cast<float>(x - i);
    return values_[i] + (values_[i + 1] - values_[i]) * f;
  }

 private:
  float values_[kSize + 1] = {};  // a plain array keeps debug builds quick
};

const SineTable& Sine() {
  static const SineTable table;
  return table;
}

// Using floor brings negative phases into range too: -0.25 becomes 0.75.
double Wrap(double phase) { return phase - std::floor(phase); }

struct Event {
  double start = 0;   // seconds
  double length = 0;  // seconds, as written
  double pitch = 0;
  double slideTo = 0;
  bool slides = false;
  double gain = 1;
  const Instrument* instrument = nullptr;
};

// Small deterministic variation so that repeated notes do not sound stamped out.
double Humanise(uint32_t n) {
  // An integer hash of the event's running number, scaled to a gain between 0.96 and 1.04. The
  // same score therefore renders identically each time, while inserting a note changes the gains
  // of those after it.
  n = (n ^ 61u) ^ (n >> 16);
  n *= 9u;
  n ^= n >> 4;
  n *= 0x27d4eb2du;
  n ^= n >> 15;
  return 1.0 + 0.08 * ((n & 0xffff) / 65535.0 - 0.5);
}

// Starts are summed in beats and converted once. At tempo 120 a beat is 0.5 s, so an 8-beat pass
// played twice starts its second round at 4 s and totalSeconds becomes 8. The total comes from
// pass lengths, not from the last event, so closing rests count.
std::vector<Event> Timeline(const Score& score, double& totalSeconds) {
  const double secondsPerBeat = 60.0 / score.tempo;
  std::vector<Event> events;
  double passStart = 0;
  uint32_t count = 0;
  for (const Pass& pass : score.passes) {
    const double passLength = Score::PassLength(pass, score.phrases);
    for (int r = 0; r < pass.repeat; ++r) {
      for (const Voice& voice : pass.voices) {
        for (const Note& note : score.phrases[static_cast<size_t>(voice.phrase)].notes) {
          // Chord notes share the loudness by power: three pitches get 0.577 each. A note with no
          // pitches adds no event.
          const double chordGain = 1.0 / std::sqrt(static_cast<double>(note.pitches.size()));
          for (double pitch : note.pitches) {
            events.push_back(
                {.start = (passStart + voice.at + note.beat) * secondsPerBeat,
                 .length = note.length * secondsPerBeat,
                 .pitch = pitch + voice.shift,
                 .slideTo = note.slideTo + voice.shift,
                 .slides = note.slides,
                 .gain = note.velocity * voice.volume * voice.instrument->gain * chordGain * Humanise(++count),
                 .instrument = voice.instrument});
          }
        }
      }
      passStart += passLength;
    }
  }
  totalSeconds = passStart * secondsPerBeat;
  return events;
}

// The extra sample makes up for truncation. RenderEvent loops over this same count, so a change to
// a note's duration belongs here.
size_t SpanSamples(const Event& e) {
  return static_cast<size_t>((e.length + e.instrument->hold + e.instrument->release) * kRate) + 1;
}

// Adds one note into out, which points at the note's start and is long enough for its whole span.
void RenderEvent(const Event& e, float* out) {
  const Instrument& ins = *e.instrument;
  const size_t count = SpanSamples(e);
  const double sounding = e.length + ins.hold;
  // At most half the sounding time goes to the attack, so a very short note still reaches full
  // level before its release.
  const double attack = std::min(ins.attack, sounding * 0.5);
  const double f0 = 440.0 * std::exp2((e.pitch - 69) / 12);
  const bool bends = e.slides || ins.vibratoDepth > 0;

  struct Oscillator {
    double step = 0;  // cycles a sample at f0
    double amp = 0;
    double env = 1;
    double fall = 1;  // per-sample decay factor
    double phase = 0;
  };
  // Partials times copies must not exceed this size; a detuned instrument uses two slots per
  // partial.
  Oscillator oscillators[12];
  int used = 0;
  const int copies = ins.detuneCents > 0 ? 2 : 1;
  for (int c = 0; c < copies; ++c) {
    const double cents = copies == 2 ? (c == 0 ? -ins.detuneCents : ins.detuneCents) : 0;
    for (int p = 0; p < ins.partialCount; ++p) {
      const Partial& partial = ins.partials[static_cast<size_t>(p)];
      Oscillator& o = oscillators[used++];
      o.step = partial.ratio * f0 * std::exp2(cents / 1200) / kRate;
      o.amp = partial.amp / copies;
      if (partial.decay > 0) {
        // The decay is the time to fall to 1/e, scaled by pitch. With keyTrack 1, a note an octave
        // above middle C dies away twice as fast; with 0, pitch makes no difference.
        const double decay = partial.decay * std::pow(kMiddleC / f0, ins.keyTrack);
        o.fall = std::exp(-1.0 / (decay * kRate));
      }
      // Chorus copies start apart so that they do not begin by cancelling.
      o.phase = c * 0.25;
    }
  }
  // One partial that never fades is enough to rule out the early exit below.
  const bool decays = std::all_of(oscillators, oscillators + used, [](const Oscillator& o) { return o.fall < 1; });

  double fmPhase = 0;
  // The index is in radians, and dividing by 2 pi lets it be added straight to a phase counted in
  // cycles.
  double fmIndex = ins.fmIndex / (2 * std::numbers::pi);  // in cycles
  const double fmFall = ins.fmDecay > 0 ? std::exp(-1.0 / (ins.fmDecay * kRate)) : 1;

  // Noise: xorshift through two one-pole low-passes at the note's pitch.
  uint32_t noiseState = 0x9e3779b9u ^ static_cast<uint32_t>(e.pitch * 1000);
  double low1 = 0, low2 = 0;
  double noiseCoefficient = 0;

  const SineTable& sine = Sine();
  double bend = 1;
  for (size_t i = 0; i < count; ++i) {
    const double t = i / kRate;
    double env = 1;
    // Raised-cosine ramps have no corner at either end, which avoids clicks. With an attack of 0
    // this branch is never entered, so nothing divides by zero.
    if (t < attack) env = 0.5 - 0.5 * std::cos(std::numbers::pi * t / attack);
    if (t > sounding) {
      const double r = (t - sounding) / ins.release;
      if (r >= 1) break;
      env *= 0.5 + 0.5 * std::cos(std::numbers::pi * r);
    }
    // Pitch moves slowly enough to be worked out every 16 samples.
    if (bends && (i & 15) == 0) {
      double semitones = 0;
      // The slide is linear in semitones, and the min holds it at slideTo through the hold and
      // release.
      if (e.slides) semitones += (e.slideTo - e.pitch) * std::min(t / e.length, 1.0);
      if (ins.vibratoDepth > 0) {
        const double fadeIn = ins.vibratoDelay > 0 ? std::min(t / ins.vibratoDelay, 1.0) : 1.0;
        semitones += ins.vibratoDepth * fadeIn * std::sin(2 * std::numbers::pi * ins.vibratoRate * t);
      }
      bend = std::exp2(semitones / 12);
    }

    double value = 0;
    if (ins.noise) {
      if (bends ? (i & 15) == 0 : i == 0) {
        noiseCoefficient = 1 - std::exp(-2 * std::numbers::pi * std::min(f0 * bend, 0.45 * kRate) / kRate);
      }
      const double a = noiseCoefficient;
      noiseState ^= noiseState << 13;
      noiseState ^= noiseState >> 17;
      noiseState ^= noiseState << 5;
      const double white = noiseState / 2147483648.0 - 1.0;
      low1 += a * (white - low1);
      low2 += a * (low1 - low2);
      // Uniform noise has a power of 1/3, and two low-passes leave about a/4 of it for small a.
      // This factor undoes that a/12, so low notes come out about as loud as high ones.
      value = low2 * std::sqrt(12.0 / a);
    } else {
      double mod = 0;
      if (ins.fmIndex > 0) {
        mod = fmIndex * sine.At(fmPhase);
        fmPhase += ins.fmRatio * f0 * bend / kRate;
        if (fmPhase >= 1) fmPhase -= 1;
        fmIndex *= fmFall;
      }
      for (int k = 0; k < used; ++k) {
        Oscillator& o = oscillators[k];
        value += o.amp * o.env * sine.At(mod != 0 ? Wrap(o.phase + mod) : o.phase);
        // Phase is accumulated, not computed from t, so a changing bend causes no jump.
        // Subtracting 1 once is enough while a step stays under a whole cycle.
        o.phase += o.step * bend;
        if (o.phase >= 1) o.phase -= 1;
        o.env *= o.fall;
      }
      if (decays && (i & 1023) == 0) {
        double loudest = 0;
        for (int k = 0; k < used; ++k) loudest = std::max(loudest, oscillators[k].env);
        if (loudest < 1e-5) break;
      }
    }
    out[i] += static_cast<float>(value * env * e.gain);
  }
}

// Looks for a sign change in the first 20 ms, comparing sample 0 with the last one since the cycle
// is circular, and picks the quieter of the two neighbours. If there is none, the quietest sample
// of the cycle is used. Rotating keeps the order of samples, so only the starting point moves.
void TurnToZeroCrossing(std::vector<float>& cycle) {
  const size_t n = cycle.size();
  const size_t window = std::min(n, static_cast<size_t>(0.02 * kRate));
  size_t start = 0;
  bool found = false;
  for (size_t k = 0; k < window && !found; ++k) {
    const size_t before = (k + n - 1) % n;
    if (cycle[k] == 0 || (cycle[before] < 0) != (cycle[k] < 0)) {
      start = std::fabs(cycle[before]) < std::fabs(cycle[k]) ? before : k;
      found = true;
    }
  }
  if (!found) {
    start = static_cast<size_t>(
        std::min_element(cycle.begin(), cycle.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
        cycle.begin());
  }
  std::rotate(cycle.begin(), cycle.begin() + static_cast<std::ptrdiff_t>(start), cycle.end());
}

float Peak(const std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

}  // namespace

std::vector<float> Synth::Render(const Score& score) {
  double totalSeconds = 0;
  const std::vector<Event> events = Timeline(score, totalSeconds);
  // At least one sample, because the loop branch takes indices modulo this length.
  const size_t length = std::max<size_t>(1, static_cast<size_t>(std::lround(totalSeconds * kRate)));

  size_t needed = length;
  for (const Event& e : events) {
    needed = std::max(needed, static_cast<size_t>(std::lround(e.start * kRate)) + SpanSamples(e));
  }
  std::vector<float> dry(needed, 0.0f);
  for (const Event& e : events) RenderEvent(e, dry.data() + std::lround(e.start * kRate));

  const size_t echoSamples = static_cast<size_t>(std::lround(score.echoBeats * 60.0 / score.tempo * kRate));
  Ambience room(kSampleRate, score.reverb, score.echoAmount > 0 ? echoSamples : 0, score.echoAmount);
  std::vector<float> out;
  // Time for the echoes and the reverb to fall below -60 dB.
  double tail = 3;
  // Counts the repeats needed to reach a thousandth. With echo 1.5 0.3 at tempo 72, a repeat comes
  // every 1.25 s and six are needed, so the tail is 3 + 7.5 = 10.5 s.
  if (score.echoAmount > 0) { tail += echoSamples / kRate * std::ceil(std::log(1e-3) / std::log(score.echoAmount)); }
  tail = std::min(tail, kLongestTail);

  if (score.loop) {
    // What rings past the end is heard at the start of the next time round.
    for (size_t i = length; i < dry.size(); ++i) dry[i % length] += dry[i];
    dry.resize(length);
    // Whole cycles are played into the room and discarded until its state matches endless
    // playback. A 4 s loop with a 10.5 s tail takes three. The kept cycle must follow directly, in
    // the same room.
    const int warmUps = static_cast<int>(std::ceil(tail / totalSeconds));
    for (int w = 0; w < warmUps; ++w) {
      for (float s : dry) room.Process(s);
    }
    out.resize(length);
    for (size_t i = 0; i < length; ++i) out[i] = room.Process(dry[i]);
    TurnToZeroCrossing(out);
  } else {
    size_t total = dry.size() + static_cast<size_t>(tail * kRate);
    // One sample more than the cut, so that a sound still ringing there passes the test below and
    // gets the longer fade.
    if (score.length > 0) total = std::min(total, static_cast<size_t>(score.length * kRate) + 1);
    dry.resize(total, 0.0f);
    out.resize(dry.size());
    for (size_t i = 0; i < dry.size(); ++i) out[i] = room.Process(dry[i]);
    // A thousandth of the peak is -60 dB. Trimming stops at the written length, so closing rests
    // survive.
    const float floor = Peak(out) * 1e-3f;
    size_t end = out.size();
    while (end > length && std::fabs(out[end - 1]) <= floor) --end;
    double fadeSeconds = 0.03;
    if (score.length > 0 && end > static_cast<size_t>(score.length * kRate)) {
      end = static_cast<size_t>(score.length * kRate);
      // A 0.5 s cut fades over 0.15 s; from about 0.83 s upwards the fade stays at 0.25 s.
      fadeSeconds = std::min(0.25, 0.3 * score.length);
    }
    out.resize(end);
    const size_t fade = std::min(end, static_cast<size_t>(fadeSeconds * kRate));
    for (size_t i = 0; i < fade; ++i) {
      // Runs backwards from the end, where the factor is 0, so the last sample is silent.
      out[end - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / fade));
    }
    if (!out.empty()) out[0] = 0;
  }

  const float peak = Peak(out);
  if (peak > 0) {
    // Scaling comes last because the room changes the peak. Level -14 aims at 0.2 of full scale,
    // so a peak of 0.5 gets a gain of about 0.4. Silence is left alone, as it has no peak to
    // divide by.
    const float gain = static_cast<float>(std::pow(10.0, score.level / 20) / peak);
    for (float& s : out) s *= gain;
  }
  return out;
}

}  // namespace bt::synth
