#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(AudioSource);

namespace {
struct ClipLoader {
  ClipLoader() {
    // Songs are large: a clip stays in memory only while a source or a scene holds it.
    // The built store has Ogg Vorbis; a plain WAV is found too (hand-made content, test stores).
    Resources::RegisterLoader<AudioClip>(
        std::vector<std::string>{".ogg", ".wav"},
        [](const std::filesystem::path& f, std::string* e) { return AudioClip::Load(f, e); }, false);
  }
} clipLoader;
// NaN is silent, as zero is: the mixer and the field never hold it.
float KeptPitch(float p) {
  return std::isnan(p) ? 0.0f : std::clamp(p, -AudioSource::kMaxPitch, AudioSource::kMaxPitch);
}
}  // namespace

void AudioSource::Describe(Schema<AudioSource>& s) {
  s.Field("clip", &AudioSource::clip);
  s.Field("volume", &AudioSource::volume);
  s.Property("pitch", &AudioSource::SetPitch);
  s.Field("loop", &AudioSource::loop);
  s.Field("playOnAwake", &AudioSource::playOnAwake);
}

AudioSource::AudioSource(const AudioSource& o)
    : Component(o), clip(o.clip), volume(o.volume), pitch(o.pitch), loop(o.loop), playOnAwake(o.playOnAwake) {}

AudioSource::~AudioSource() {
  // The engine (and its mixer) may already be gone at process teardown of a test.
  if (voice_ && mixer_ && Engine::Current() && &Engine::Current()->GetMixer() == mixer_) mixer_->DestroyVoice(voice_);
}

Mixer::VoiceId AudioSource::Voice() {
  if (!voice_) {
    mixer_ = &Engine::Get().GetMixer();
    voice_ = mixer_->CreateVoice();
    mixer_->SetClip(voice_, clip);
    mixer_->SetVolume(voice_, volume);
    pitch = KeptPitch(pitch);  // the field is public: game code may have set it
    mixer_->SetPitch(voice_, pitch);
    mixer_->SetLoop(voice_, loop);
  }
  return voice_;
}

void AudioSource::SetClip(std::shared_ptr<const AudioClip> c) {
  clip = std::move(c);
  if (voice_) mixer_->SetClip(voice_, clip);
}

void AudioSource::SetVolume(float v) {
  volume = v;
  if (voice_) mixer_->SetVolume(voice_, v);
}

void AudioSource::SetPitch(float p) {
  pitch = KeptPitch(p);
  if (voice_) mixer_->SetPitch(voice_, pitch);
}

void AudioSource::SetLoop(bool on) {
  loop = on;
  if (voice_) mixer_->SetLoop(voice_, on);
}

void AudioSource::SetTime(float seconds) {
  const Mixer::VoiceId v = Voice();
  mixer_->SetTime(v, seconds);
}

float AudioSource::GetTime() const { return voice_ ? mixer_->GetTime(voice_) : 0.0f; }

void AudioSource::Play() {
  if (!IsActiveAndEnabled()) return;
  Voice();
  mixer_->Play(voice_);
}

void AudioSource::Stop() {
  if (voice_) mixer_->Stop(voice_);
}

bool AudioSource::IsPlaying() const { return voice_ && mixer_->IsPlaying(voice_); }

void AudioSource::OnEnable() {
  if (playOnAwake && !awakePlayed_) {
    awakePlayed_ = true;
    Play();
  }
}

void AudioSource::OnDisable() {
  // An inactive object makes no sound.
  Stop();
}

}  // namespace bt
