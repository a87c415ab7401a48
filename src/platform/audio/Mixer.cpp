/*
 * Mixes voice slots into stereo frames, with game calls and rendering meeting at one mutex.
 * Callers hold ids, which slotOf_ maps to slots. Volume, pitch and loop are only stored and picked
 * up by the next buffer; changes that would break the waveform go through Jump, which first splits
 * the sound off into a fading tail slot. Render resamples each sounding voice through MixVoice and
 * MixFrames, then applies the master gain directly or inside Limit. A faded tail keeps its slot
 * until the next Jump or CreateVoice reaps it.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/engine/Log.h"

namespace bt {
namespace {

constexpr int kDefaultRate = 44100;
constexpr double kStreamAheadSeconds = 0.3;

int CheckedRate(int rate) {
  if (rate > 0) return rate;
  Log::Write("Mixer: sample rate " + std::to_string(rate) + " is not positive, using " + std::to_string(kDefaultRate));
  return kDefaultRate;
}

float AppliedVolume(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v < 1.0f ? v : 1.0f;
}

bool HeardPitch(float p) { return p > 0.0f && std::isfinite(p); }

// One-pole smoothing coefficient for a time constant in seconds.
float Coefficient(double seconds, int rate) { return static_cast<float>(1.0 - std::exp(-1.0 / (seconds * rate))); }

}  // namespace

// sampleRate_ is declared first, so the ramp length uses the checked rate: 441 frames at 44100.
// The floor of 1 keeps ramp steps from dividing by zero. The buses get their full size here
// because Render must not allocate.
Mixer::Mixer(int sampleRate)
    : sampleRate_(CheckedRate(sampleRate)),
      rampFrames_(std::max(1, static_cast<int>(std::lround(kRampSeconds * sampleRate_)))),
      musicBus_(2 * kBlock),
      effectsBus_(2 * kBlock) {}

// Growing voices_ moves its elements, so references into it taken before this call are stale
// afterwards. The slot is not reserved until the caller sets inUse.
uint32_t Mixer::FreeSlot() {
  for (uint32_t i = 0; i < voices_.size(); ++i)
    if (!voices_[i].inUse) return i;
  voices_.emplace_back();
  return static_cast<uint32_t>(voices_.size() - 1);
}

// Clip and stream move out before the slot is reset, since overwriting the voice would free them
// here, under the lock.
void Mixer::Reap(std::vector<Released>& out) {
  for (Voice& v : voices_) {
    if (!v.inUse || !v.tail || v.playing) continue;
    out.push_back({std::move(v.clip), std::move(v.stream)});
    v = Voice{};
  }
}

// Hands what the voice sounds like now to a copy that fades out, so that the voice itself may jump.
void Mixer::ReleaseToTail(uint32_t slot) {
  {
    const Voice& v = voices_[slot];
    if (!v.inUse || !v.playing || v.fresh || !Playable(v.clip.get()) || !(v.gain > 0.0f)) return;
  }
  const uint32_t t = FreeSlot();  // may grow voices_
  Voice& v = voices_[slot];
  Voice& tail = voices_[t];
  tail = Voice{};
  tail.inUse = true;
  tail.tail = true;
  tail.playing = true;
  tail.fresh = false;
  tail.clip = v.clip;
  tail.stream = std::move(v.stream);
  tail.position = v.position;
  tail.pass = v.pass;
  tail.seekNeeded = v.seekNeeded;
  tail.pitch = v.pitch;
  tail.loop = v.loop;
  tail.gain = v.gain;
  // With the target at the current gain, StartRamp sees a tail's target of 0 as a change and
  // starts a full ramp from there, even when the voice was itself in mid-ramp.
  tail.rampTarget = v.gain;
  tail.volume = 0;
  if (v.clip->Streamed()) v.stream = VorbisStream::Open(*v.clip);  // the voice's own decoder for its next start
  // Where it goes on playing (moved in time) it fades in as its old self fades out.
  v.fresh = false;
  // After SetTime the voice ramps up from 0. After Stop this has no effect, since the next Play
  // marks the voice fresh.
  v.gain = v.rampTarget = 0;
  v.rampLeft = 0;
}

void Mixer::Rewind(Voice& v) {
  v.position = 0;
  v.pass = 0;
  v.seekNeeded = true;
}

Mixer::VoiceId Mixer::CreateVoice() {
  // Declared before the lock guard, so destruction in reverse order frees its contents after the
  // unlock; Jump relies on the same order.
  std::vector<Released> dead;
  std::lock_guard lock(mutex_);
  Reap(dead);
  const uint32_t slot = FreeSlot();
  voices_[slot] = Voice{};
  voices_[slot].inUse = true;
  const VoiceId id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  slotOf_[id] = slot;
  return id;
}

template <class Change>
void Mixer::Jump(VoiceId id, Change change) {
  std::vector<Released> dead;  // freed after unlocking, never while the audio thread waits
  std::lock_guard lock(mutex_);
  Reap(dead);
  auto it = slotOf_.find(id);
  if (it == slotOf_.end()) return;
  // The tail is made first, from the untouched voice, and the slot is indexed again afterwards
  // because making it can move voices_.
  ReleaseToTail(it->second);
  change(voices_[it->second], dead);
}

void Mixer::DestroyVoice(VoiceId id) {
  Jump(id, [&](Voice& v, std::vector<Released>& dead) {
    dead.push_back({std::move(v.clip), std::move(v.stream)});
    v = Voice{};
    slotOf_.erase(id);
  });
}

Mixer::Voice* Mixer::Find(VoiceId id) {
  auto it = slotOf_.find(id);
  return it == slotOf_.end() ? nullptr : &voices_[it->second];
}

const Mixer::Voice* Mixer::Find(VoiceId id) const {
  auto it = slotOf_.find(id);
  return it == slotOf_.end() ? nullptr : &voices_[it->second];
}

bool Mixer::Playable(const AudioClip* clip) {
  return clip && clip->sampleRate > 0 && clip->channels > 0 && clip->Frames() > 0;
}

void Mixer::SetClip(VoiceId id, std::shared_ptr<const AudioClip> clip) {
  // Opened before Jump takes the lock, so the audio thread does not wait for it.
  std::unique_ptr<VorbisStream> stream = clip && clip->Streamed() ? VorbisStream::Open(*clip) : nullptr;
  Jump(id, [&](Voice& v, std::vector<Released>& dead) {
    dead.push_back({std::move(v.clip), std::move(v.stream)});
    v.clip = std::move(clip);
    v.stream = std::move(stream);
    Rewind(v);
    v.playing = false;
  });
}

void Mixer::SetVolume(VoiceId id, float volume) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->volume = volume;
}

float Mixer::GetVolume(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  return v ? v->volume : 0.0f;
}

void Mixer::SetPitch(VoiceId id, float pitch) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->pitch = pitch;
}

float Mixer::GetPitch(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  return v ? v->pitch : 1.0f;
}

void Mixer::SetLoop(VoiceId id, bool loop) {
  std::lock_guard lock(mutex_);
  if (Voice* v = Find(id)) v->loop = loop;
}

bool Mixer::GetLoop(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  return v && v->loop;
}

void Mixer::SetTime(VoiceId id, float seconds) {
  Jump(id, [&](Voice& v, std::vector<Released>&) {
    // Zero, negative and NaN seconds leave the voice at the start. Otherwise 2 s of a 44100 Hz
    // clip gives position 88200, and a time past the end is held at the frame count, where the
    // next mix ends or wraps the voice.
    Rewind(v);
    if (!Playable(v.clip.get()) || !(seconds > 0.0f)) return;
    const double frames = static_cast<double>(v.clip->Frames());
    const double pos = static_cast<double>(seconds) * v.clip->sampleRate;
    v.position = pos < frames ? pos : frames;
  });
}

float Mixer::GetTime(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  if (!v || !Playable(v->clip.get())) return 0.0f;
  return static_cast<float>(v->position / v->clip->sampleRate);
}

void Mixer::Play(VoiceId id) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(id);
  if (!v || !Playable(v->clip.get())) return;
  if (v->position >= static_cast<double>(v->clip->Frames())) Rewind(*v);
  // Only a voice that was not playing starts at its full volume; one already playing keeps its
  // gain and any ramp under way.
  if (!v->playing) v->fresh = true;
  v->playing = true;
}

void Mixer::Stop(VoiceId id) {
  Jump(id, [&](Voice& v, std::vector<Released>&) {
    v.playing = false;
    Rewind(v);
  });
}

bool Mixer::IsPlaying(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  return v && v->playing;
}

void Mixer::SetMasterGain(float g) {
  std::lock_guard lock(mutex_);
  const float target = g > 0.0f ? g : 0.0f;
  // Setting the same gain again must not restart a ramp under way.
  if (target == masterGain_) return;
  masterGain_ = target;
  if (!rendered_) {
    masterHeard_ = target;
    masterLeft_ = 0;
    return;
  }
  masterLeft_ = rampFrames_;
  // Starts from the heard gain, so a change in mid-ramp does not step. From 1 to 0 at 44100 Hz
  // this is -1/441 a frame.
  masterStep_ = (target - masterHeard_) / static_cast<float>(rampFrames_);
}

// Must run exactly once per output frame, in whichever path renders it, or the ramp changes
// length. The last step lands on the exact target: a rounding remainder could keep a muted mix
// counted as audible.
float Mixer::NextMaster() {
  if (masterLeft_ > 0) {
    masterHeard_ += masterStep_;
    if (--masterLeft_ == 0) masterHeard_ = masterGain_;
  }
  return masterHeard_;
}

float Mixer::MasterGain() const {
  std::lock_guard lock(mutex_);
  return masterGain_;
}

// For callers that already hold the mutex, which cannot be locked twice. Heard gains count beside
// set ones, so a fade to zero is audible until it ends.
bool Mixer::AudibleLocked() const {
  if (!(masterGain_ > 0.0f) && !(masterHeard_ > 0.0f)) return false;
  for (const Voice& v : voices_)
    if (v.inUse && v.playing && Playable(v.clip.get()) && HeardPitch(v.pitch) &&
        (AppliedVolume(v.volume) > 0.0f || v.gain > 0.0f))
      return true;
  return false;
}

bool Mixer::Audible() const {
  std::lock_guard lock(mutex_);
  return AudibleLocked();
}

void Mixer::CountQuiet(int frames) {
  quietFrames_ = AudibleLocked() ? 0 : quietFrames_ + static_cast<uint64_t>(frames);
}

double Mixer::QuietSeconds() const {
  std::lock_guard lock(mutex_);
  return static_cast<double>(quietFrames_) / sampleRate_;
}

void Mixer::SetGentle(bool on) {
  std::lock_guard lock(mutex_);
  gentle_ = on;
}

// Compares with the ramp's target, not the gain, so a ramp under way continues across buffers
// instead of starting over. A volume change from 1 to 0.5 at 44100 Hz takes 441 steps of about
// -0.00113.
void Mixer::StartRamp(Voice& v) {
  const float target = v.tail ? 0.0f : AppliedVolume(v.volume);
  if (v.fresh) {
    v.gain = v.rampTarget = target;
    v.rampLeft = 0;
    v.fresh = false;
  } else if (target != v.rampTarget) {
    v.rampTarget = target;
    v.rampLeft = rampFrames_;
    v.rampStep = (target - v.gain) / static_cast<float>(rampFrames_);
  }
}

// The one resampling loop for both kinds of clip; fetch(i, j) gives the frames at and after the position.
template <class Fetch>
void Mixer::MixFrames(Voice& v, float* out, int frames, Fetch fetch) {
  const AudioClip& clip = *v.clip;
  const size_t n = clip.Frames();
  const double end = static_cast<double>(n);
  // Clip frames per output frame: a 22050 Hz clip at pitch 1 on a 44100 Hz mixer moves by 0.5, so
  // output frames alternate between clip frames and midpoints.
  const double step = static_cast<double>(clip.sampleRate) / sampleRate_ * v.pitch;
  // Only the first two channels of a hand-made clip with more are heard.
  const size_t right = clip.channels > 1 ? 1 : 0;
  double pos = v.position;
  if (pos >= end) {  // SetTime to the very end while playing
    if (!v.loop) {
      v.playing = false;
      return;
    }
    pos = 0;
    ++v.pass;
  }
  for (int k = 0; k < frames; ++k) {
    const size_t i = static_cast<size_t>(pos);
    const bool last = i + 1 >= n;
    const auto [a, b] = fetch(i, last);
    const float frac = static_cast<float>(pos - static_cast<double>(i));
    const float l = a[0] + (b[0] - a[0]) * frac;
    const float r = a[right] + (b[right] - a[right]) * frac;
    if (v.rampLeft > 0) {
      v.gain += v.rampStep;
      // Lands exactly on the target, as MixVoice ends a tail only at a gain of exactly 0.
      if (--v.rampLeft == 0) v.gain = v.rampTarget;
    }
    out[2 * k] += l * v.gain;
    out[2 * k + 1] += r * v.gain;
    pos += step;
    if (pos >= end) {
      if (!v.loop) {
        v.playing = false;
        pos = end;
        break;
      }
      // One step can cross a very short loop more than once: with 2 frames and pos 5, two passes
      // are added and pos becomes 1. Keeping the remainder keeps the loop in time.
      v.pass += static_cast<uint64_t>(pos / end);
      pos = std::fmod(pos, end);
    }
  }
  v.position = pos;
}

void Mixer::MixVoice(Voice& v, float* out, int frames) {
  StartRamp(v);
  if (!v.clip->Streamed()) {
    const float* s = v.clip->samples.data();
    const size_t channels = static_cast<size_t>(v.clip->channels);
    const size_t n = v.clip->Frames();
    MixFrames(v, out, frames, [&](size_t i, bool last) {
      // When looping, the last frame blends into the first, so the seam is interpolated like the
      // rest; otherwise it blends with itself, as nothing follows it.
      const size_t j = last ? (v.loop ? 0 : i) : i + 1;
      return std::pair{s + i * channels, s + j * channels};
    });
    (void)n;
  } else if (v.stream) {
    VorbisStream& st = *v.stream;
    const uint64_t n = v.clip->Frames();
    if (v.seekNeeded) {
      // The stream is addressed by one running frame number across loops: the second pass (pass 1)
      // of a 1000-frame song at position 250 is frame 1250.
      st.Seek(v.pass * n + static_cast<uint64_t>(v.position));
      v.seekNeeded = false;
    }
    static const float kSilence[2] = {0.0f, 0.0f};
    MixFrames(v, out, frames, [&](size_t i, bool last) {
      const uint64_t a = v.pass * n + i;
      const uint64_t b = last && !v.loop ? a : a + 1;
      st.Drop(a);
      st.Fill(b, v.loop);
      // A frame the stream does not hold reads as silence, and a missing neighbour repeats the
      // current frame.
      const float* fa = st.Holds(a) ? st.At(a) : kSilence;
      const float* fb = st.Holds(b) ? st.At(b) : fa;
      return std::pair{fa, fb};
    });
    // Keep a little decoded ahead, so that the next buffer mostly reads what is there.
    const uint64_t now = v.pass * n + static_cast<uint64_t>(v.position);
    const uint64_t ahead = std::min<uint64_t>(VorbisStream::kCapacity - 2,
                                              static_cast<uint64_t>(kStreamAheadSeconds * v.clip->sampleRate));
    st.Drop(now);
    if (v.playing) st.Fill(now + ahead, v.loop);
  } else {
    v.playing = false;  // a streamed clip whose bytes no longer open: silence, not a crash
  }
  // This only marks the tail as finished; Reap empties the slot later, so nothing is freed while
  // mixing.
  if (v.tail && v.rampLeft == 0 && v.gain == 0.0f) v.playing = false;
}

// Effects are brought down, never the music: a gain on the effects bus that falls at once when they would
// peak above the ceiling, within a few milliseconds when they rise more than the allowed distance above the
// music's level, and comes back slowly.
void Mixer::Limit(float* out, int frames) {
  const float ease = Coefficient(kEaseDownSeconds, sampleRate_);
  const float musicUp = Coefficient(0.05, sampleRate_), musicDown = Coefficient(0.3, sampleRate_);
  const float fxUp = Coefficient(0.002, sampleRate_), fxDown = Coefficient(0.1, sampleRate_);
  const float recover = Coefficient(0.08, sampleRate_);
  // Aimed a decibel under the limit: the gain falls within a couple of milliseconds, and that onset must not
  // lift a 100 ms window past the limit.
  const float allowedRatio = std::pow(10.0f, (kEffectsOverMusicDb - 1.0f) / 10.0f);  // in power
  // As power, -40 dB is 0.0001. With the allowed ratio of about 3.16, effects up to an RMS of
  // about 0.018 pass unreduced even under near-silent music.
  const float quietMusic = std::pow(10.0f, kQuietMusicDb / 10.0f);                   // power of that RMS
  for (int k = 0; k < frames; ++k) {
    const float master = NextMaster();
    const float ml = musicBus_[2 * k] * master, mr = musicBus_[2 * k + 1] * master;
    const float el = effectsBus_[2 * k] * master, er = effectsBus_[2 * k + 1] * master;
    const float mp = 0.5f * (ml * ml + mr * mr), ep = 0.5f * (el * el + er * er);
    musicLevel_ += (mp - musicLevel_) * (mp > musicLevel_ ? musicUp : musicDown);
    effectsLevel_ += (ep - effectsLevel_) * (ep > effectsLevel_ ? fxUp : fxDown);
    float want = 1.0f;
    const float music = std::max(musicLevel_, quietMusic);
    // Levels are power and gains are amplitude, hence the root: effects at four times the allowed
    // power get a gain of 0.5. Their level is measured before this gain, so the gain does not feed
    // back into it.
    if (musicSounds_ && effectsLevel_ > allowedRatio * music) want = std::sqrt(allowedRatio * music / effectsLevel_);
    if (!(want >= 0.0f)) want = 0.0f;  // NaN from a damaged clip
    float gain = effectsGain_ + (want - effectsGain_) * (want < effectsGain_ ? ease : recover);
    const float peak = std::max(std::fabs(el), std::fabs(er));
    const float room = std::max(0.0f, kCeiling - std::max(std::fabs(ml), std::fabs(mr)));
    // Applied without easing. With music at 0.1 the room is 0.15, so an effect peak of 0.6 gets a
    // gain of at most 0.25; music at or above the ceiling silences the effects. The peak cannot be
    // 0 here, because the product exceeds a room that is at least 0.
    if (peak * gain > room) gain = room / peak;
    if (!(gain >= 0.0f)) gain = 0.0f;
    effectsGain_ = gain;
    out[2 * k] = ml + el * effectsGain_;
    out[2 * k + 1] = mr + er * effectsGain_;
  }
}

void Mixer::Render(float* stereoOut, int frames) {
  if (!stereoOut || frames <= 0) return;
  const size_t count = static_cast<size_t>(frames) * 2;
  for (size_t i = 0; i < count; ++i) stereoOut[i] = 0.0f;
  std::lock_guard lock(mutex_);
  rendered_ = true;
  if (!gentle_) {
    for (Voice& v : voices_) {
      if (!v.inUse || !v.playing || !Playable(v.clip.get())) continue;
      if (!HeardPitch(v.pitch)) {
        // A tail with an unheard pitch would never get through its fade and would hold its slot,
        // so it ends here; an ordinary voice just waits in place.
        if (v.tail) v.playing = false;
        continue;
      }
      MixVoice(v, stereoOut, frames);
    }
    for (int k = 0; k < frames; ++k) {
      const float master = NextMaster();
      stereoOut[2 * k] *= master;
      stereoOut[2 * k + 1] *= master;
    }
  } else {
    // The buses hold kBlock frames, so larger buffers go in pieces: 2500 frames become 1024, 1024
    // and 452.
    for (int done = 0; done < frames; done += kBlock) {
      const int n = std::min(kBlock, frames - done);
      std::fill(musicBus_.begin(), musicBus_.begin() + 2 * n, 0.0f);
      std::fill(effectsBus_.begin(), effectsBus_.begin() + 2 * n, 0.0f);
      musicSounds_ = false;
      for (Voice& v : voices_) {
        if (!v.inUse || !v.playing || !Playable(v.clip.get())) continue;
        if (!HeardPitch(v.pitch)) {
          if (v.tail) v.playing = false;
          continue;
        }
        // Streaming decides the bus, so a short Ogg clip decoded whole counts as an effect.
        const bool music = v.clip->Streamed();
        MixVoice(v, music ? musicBus_.data() : effectsBus_.data(), n);
        if (music && (v.gain > 0.0f || v.rampTarget > 0.0f)) musicSounds_ = true;
      }
      Limit(stereoOut + 2 * done, n);
    }
  }
  CountQuiet(frames);
  for (size_t i = 0; i < count; ++i) {
    float x = stereoOut[i];
    if (x > 1.0f) x = 1.0f;
    else if (x < -1.0f) x = -1.0f;
    else if (x != x) x = 0.0f;
    stereoOut[i] = x;
  }
}

void Mixer::Advance(int frames) {
  if (frames <= 0) return;
  std::lock_guard lock(mutex_);
  masterHeard_ = masterGain_;  // nobody hears the ramp
  masterLeft_ = 0;
  for (Voice& v : voices_) {
    if (!v.inUse || !v.playing || !Playable(v.clip.get())) continue;
    if (v.tail) {
      v.playing = false;  // nobody hears its fade
      continue;
    }
    StartRamp(v);
    v.gain = v.rampTarget;
    v.rampLeft = 0;
    if (!HeardPitch(v.pitch)) continue;
    const double end = static_cast<double>(v.clip->Frames());
    const double step = static_cast<double>(v.clip->sampleRate) / sampleRate_ * v.pitch;
    double pos = v.position;
    if (pos >= end && v.loop) {
      pos = 0;
      ++v.pass;
    }
    // Must agree with MixFrames, but in one move: at step 1, a 1000-frame loop at 900 advanced by
    // 2300 frames reaches 3200, which is three passes and position 200.
    pos += step * frames;
    if (pos >= end) {
      if (!v.loop) {
        v.playing = false;
        pos = end;
      } else {
        v.pass += static_cast<uint64_t>(pos / end);
        pos = std::fmod(pos, end);
      }
    }
    v.position = pos;
    v.seekNeeded = true;
  }
  CountQuiet(frames);
}

}  // namespace bt
