#pragma once
#include <memory>

#include "platform/audio/AudioClip.h"
#include "platform/audio/Mixer.h"
#include "platform/engine/Schema.h"

namespace bt {

// A component that plays one clip through the engine's mixer. Volume is kept as set and heard clamped to 0..1.
// Pitch is kept within +-kMaxPitch: a higher one would decode a streamed song's whole buffer for every output
// frame. Zero and below are silent.
class AudioSource : public Component {
  BT_COMPONENT(AudioSource)
 public:
  static constexpr float kMaxPitch = 3;

  AudioSource() = default;
  AudioSource(const AudioSource& o);  // a copy gets a voice of its own
  ~AudioSource() override;

  std::shared_ptr<const AudioClip> clip;
  float volume = 1;
  float pitch = 1;
  bool loop = false;
  bool playOnAwake = false;

  void SetClip(std::shared_ptr<const AudioClip> c);
  const std::shared_ptr<const AudioClip>& GetClip() const { return clip; }
  void SetVolume(float v);
  float GetVolume() const { return volume; }
  void SetPitch(float p);
  float GetPitch() const { return pitch; }
  void SetLoop(bool on);
  bool GetLoop() const { return loop; }
  void SetTime(float seconds);
  float GetTime() const;
  void Play();
  void Stop();
  bool IsPlaying() const;
  Mixer::VoiceId GetVoice() const { return voice_; }  // 0 until the source first reaches the mixer

  void OnEnable() override;
  void OnDisable() override;

 private:
  Mixer::VoiceId Voice();
  Mixer* mixer_ = nullptr;
  Mixer::VoiceId voice_ = 0;
  bool awakePlayed_ = false;
};

}  // namespace bt
