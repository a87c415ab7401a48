#include "platform/audio/Mixer.h"

#include <cmath>
#include <string>
#include <utility>

#include "platform/engine/Log.h"

namespace bt {
namespace {

constexpr int kDefaultRate = 44100;

int CheckedRate(int rate) {
  if (rate > 0) return rate;
  Log::Write("Mixer: sample rate " + std::to_string(rate) + " is not positive, using " +
             std::to_string(kDefaultRate));
  return kDefaultRate;
}

float AppliedVolume(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v < 1.0f ? v : 1.0f;
}

}  // namespace

Mixer::Mixer(int sampleRate) : sampleRate_(CheckedRate(sampleRate)) {}

Mixer::VoiceId Mixer::CreateVoice() {
  std::lock_guard lock(mutex_);
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(voices_.size());
    voices_.emplace_back();
  }
  voices_[slot] = Voice{};
  voices_[slot].inUse = true;
  const VoiceId id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;
  slotOf_[id] = slot;
  return id;
}

void Mixer::DestroyVoice(VoiceId id) {
  std::shared_ptr<const AudioClip> release;  // freed after unlocking, never while the audio thread waits
  {
    std::lock_guard lock(mutex_);
    auto it = slotOf_.find(id);
    if (it == slotOf_.end()) return;
    Voice& v = voices_[it->second];
    release = std::move(v.clip);
    v = Voice{};
    freeSlots_.push_back(it->second);
    slotOf_.erase(it);
  }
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
  {
    std::lock_guard lock(mutex_);
    Voice* v = Find(id);
    if (!v) return;
    std::swap(v->clip, clip);
    v->position = 0;
    v->playing = false;
  }
  // clip now holds the old one, released here outside the lock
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
  std::lock_guard lock(mutex_);
  Voice* v = Find(id);
  if (!v) return;
  if (!Playable(v->clip.get()) || !(seconds > 0.0f)) {
    v->position = 0;
    return;
  }
  const double frames = static_cast<double>(v->clip->Frames());
  const double pos = static_cast<double>(seconds) * v->clip->sampleRate;
  v->position = pos < frames ? pos : frames;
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
  if (v->position >= static_cast<double>(v->clip->Frames())) v->position = 0;
  v->playing = true;
}

void Mixer::Stop(VoiceId id) {
  std::lock_guard lock(mutex_);
  Voice* v = Find(id);
  if (!v) return;
  v->playing = false;
  v->position = 0;
}

bool Mixer::IsPlaying(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = Find(id);
  return v && v->playing;
}

void Mixer::SetMasterGain(float g) {
  std::lock_guard lock(mutex_);
  masterGain_ = g > 0.0f ? g : 0.0f;
}

float Mixer::MasterGain() const {
  std::lock_guard lock(mutex_);
  return masterGain_;
}

void Mixer::MixVoice(Voice& v, float* out, int frames) const {
  const AudioClip& clip = *v.clip;
  const float* s = clip.samples.data();
  const size_t channels = static_cast<size_t>(clip.channels);
  const size_t n = clip.Frames();
  const double end = static_cast<double>(n);
  const double step = static_cast<double>(clip.sampleRate) / sampleRate_ * v.pitch;
  const float gain = AppliedVolume(v.volume);
  // Only the first two channels of a hand-made clip with more are heard.
  const size_t right = channels > 1 ? 1 : 0;
  double pos = v.position;
  if (pos >= end) {  // SetTime to the very end while playing
    if (!v.loop) {
      v.playing = false;
      return;
    }
    pos = 0;
  }
  for (int k = 0; k < frames; ++k) {
    const size_t i = static_cast<size_t>(pos);
    size_t j = i + 1;
    if (j >= n) j = v.loop ? 0 : i;
    const float frac = static_cast<float>(pos - static_cast<double>(i));
    const float* a = s + i * channels;
    const float* b = s + j * channels;
    const float l = a[0] + (b[0] - a[0]) * frac;
    const float r = a[right] + (b[right] - a[right]) * frac;
    out[2 * k] += l * gain;
    out[2 * k + 1] += r * gain;
    pos += step;
    if (pos >= end) {
      if (!v.loop) {
        v.playing = false;
        pos = end;
        break;
      }
      pos = std::fmod(pos, end);
    }
  }
  v.position = pos;
}

void Mixer::Render(float* stereoOut, int frames) {
  if (!stereoOut || frames <= 0) return;
  const size_t count = static_cast<size_t>(frames) * 2;
  for (size_t i = 0; i < count; ++i) stereoOut[i] = 0.0f;
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_) {
    if (!v.inUse || !v.playing || !(v.pitch > 0.0f) || !std::isfinite(v.pitch) || !Playable(v.clip.get())) continue;
    MixVoice(v, stereoOut, frames);
  }
  const float master = masterGain_;
  for (size_t i = 0; i < count; ++i) {
    float x = stereoOut[i] * master;
    if (x > 1.0f) x = 1.0f;
    else if (x < -1.0f) x = -1.0f;
    else if (x != x) x = 0.0f;
    stereoOut[i] = x;
  }
}

}  // namespace bt
