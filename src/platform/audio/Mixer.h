#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace bt {

// The engine's software mixer: voices with volume, pitch, loop and time, mixed to stereo float.
// Every method is thread-safe. Render runs on the audio device's thread in the window and on the main loop headless;
// it holds the lock for one buffer and neither allocates nor logs.
// Calls with an unknown or destroyed id do nothing; its getters read volume 0, pitch 1, no loop, time 0.
class Mixer {
 public:
  using VoiceId = uint32_t;  // 0 = none; ids are never reused

  explicit Mixer(int sampleRate = 44100);  // output is stereo float interleaved
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  VoiceId CreateVoice();
  void DestroyVoice(VoiceId id);

  // Stops the voice and rewinds it, as a new clip starts from its beginning.
  // A clip must not be changed while a voice holds it: the audio thread reads its samples.
  void SetClip(VoiceId id, std::shared_ptr<const AudioClip> clip);
  void SetVolume(VoiceId id, float v);  // stored as given; applied clamped to 0..1
  float GetVolume(VoiceId id) const;    // as given
  void SetPitch(VoiceId id, float p);   // playback rate; <= 0 renders silence but keeps the voice playing
  float GetPitch(VoiceId id) const;
  void SetLoop(VoiceId id, bool loop);
  bool GetLoop(VoiceId id) const;
  void SetTime(VoiceId id, float seconds);  // clamped into the clip
  // After a non-looping clip has played through this reads the clip's length until Play or Stop.
  float GetTime(VoiceId id) const;
  void Play(VoiceId id);  // from the current time; at the end of a non-looping clip, from 0
  void Stop(VoiceId id);  // stops and rewinds to 0
  bool IsPlaying(VoiceId id) const;  // false once a non-looping clip has played through

  // Overwrites stereoOut with frames stereo frames of the mix and advances every playing voice.
  void Render(float* stereoOut, int frames);

  int SampleRate() const { return sampleRate_; }
  void SetMasterGain(float g);  // negative reads as 0; the final mix is clamped to -1..1
  float MasterGain() const;

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    double position = 0;  // in clip frames; float would drift audibly on a song of minutes
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playing = false;
    bool inUse = false;
  };

  Voice* Find(VoiceId id);
  const Voice* Find(VoiceId id) const;
  static bool Playable(const AudioClip* clip);
  void MixVoice(Voice& v, float* out, int frames) const;

  const int sampleRate_;
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  std::vector<uint32_t> freeSlots_;
  std::unordered_map<VoiceId, uint32_t> slotOf_;
  VoiceId nextId_ = 1;
  float masterGain_ = 1;
};

}  // namespace bt
