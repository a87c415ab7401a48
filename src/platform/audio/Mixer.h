#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/VorbisStream.h"

namespace bt {

// The engine's software mixer: voices with volume, pitch, loop and time, mixed to stereo float.
// Every method is thread-safe. Render runs on the audio device's thread in the window and on the main loop headless;
// it holds the lock for one buffer and neither allocates, frees nor logs.
// Calls with an unknown or destroyed id do nothing; its getters read volume 0, pitch 1, no loop, time 0.
//
// Nothing the game does lands on the output as a step: a voice's volume reaches it through a ramp of
// kRampSeconds, and a voice that is stopped, destroyed, given another clip or moved in time while it sounds
// fades out over the same ramp (its fading copy is not visible through any id). A voice that starts
// begins at its volume: the attack is the sound's own.
// Streamed clips (songs) are decoded by each voice that plays them, a few hundred milliseconds ahead.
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
  void Play(VoiceId id);             // from the current time; at the end of a non-looping clip, from 0
  void Stop(VoiceId id);             // stops and rewinds to 0
  bool IsPlaying(VoiceId id) const;  // false once a non-looping clip has played through

  // Overwrites stereoOut with frames stereo frames of the mix and advances every playing voice.
  void Render(float* stereoOut, int frames);
  // Advances every voice as Render would (positions, loop ends, finished sounds, ramps) without mixing:
  // for runs that nobody hears. A streamed voice decodes again from its new place when it is next heard.
  void Advance(int frames);

  int SampleRate() const { return sampleRate_; }
  // Whether anything could be heard now: a voice playing at a volume and pitch above 0 (or fading out) under
  // a master gain above 0. What a device that sleeps through silence wakes for.
  bool Audible() const;
  // Seconds of output rendered (or advanced) since the mix was last audible; 0 while it is.
  double QuietSeconds() const;
  // Negative reads as 0; the final mix is clamped to -1..1. Once the mixer has been heard a change reaches the
  // output through the kRampSeconds ramp, as a voice's volume does; before that it applies at once.
  void SetMasterGain(float g);
  float MasterGain() const;  // as set, not as heard mid-ramp

  // The gentle mix, for a child's bedtime: effect voices (every clip that is not streamed) are held so that
  // the output never peaks above kCeiling, and, while music sounds, their short-term level stays within
  // kEffectsOverMusicDb of the music's. Music is never turned down. Off by default: a bare mixer renders
  // its voices exactly. The ceiling holds at once; the hold under the music eases in over kEaseDownSeconds
  // (a time constant), and music quieter than kQuietMusicDb counts as that loud: a song fading in from
  // silence under a sound turns the sound down a little rather than cutting it off.
  void SetGentle(bool on);

  static constexpr float kRampSeconds = 0.01f;
  static constexpr float kEaseDownSeconds = 0.002f;
  static constexpr float kQuietMusicDb = -40.0f;  // RMS, dBFS
  static constexpr float kCeiling = 0.25f;        // -12 dBFS
  static constexpr float kEffectsOverMusicDb = 6.0f;

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    std::unique_ptr<VorbisStream> stream;  // a streamed clip's decoder, this voice's own
    double position = 0;                   // in clip frames; float would drift audibly on a song of minutes
    uint64_t pass = 0;       // streamed: passes completed, so the stream's frame is pass * Frames() + position
    bool seekNeeded = true;  // streamed: the decoder is not where position is
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playing = false;
    bool inUse = false;
    // What is heard: follows the applied volume through the ramp.
    float gain = 0;
    float rampTarget = 0;
    float rampStep = 0;
    int rampLeft = 0;
    bool fresh = true;  // not heard since Play: starts at its volume
    bool tail = false;  // a released copy fading out; the main thread frees it once silent
  };
  // What the main thread frees after unlocking, never the audio thread.
  struct Released {
    std::shared_ptr<const AudioClip> clip;
    std::unique_ptr<VorbisStream> stream;
  };

  Voice* Find(VoiceId id);
  const Voice* Find(VoiceId id) const;
  static bool Playable(const AudioClip* clip);
  uint32_t FreeSlot();
  void Reap(std::vector<Released>& out);
  void ReleaseToTail(uint32_t slot);
  // A change after which the voice jumps: what it sounded like fades out as a tail first.
  template <class Change>
  void Jump(VoiceId id, Change change);
  void Rewind(Voice& v);
  void StartRamp(Voice& v);
  void MixVoice(Voice& v, float* out, int frames);
  template <class Fetch>
  void MixFrames(Voice& v, float* out, int frames, Fetch fetch);
  void Limit(float* out, int frames);
  float NextMaster();  // the master gain heard at the next output frame

  const int sampleRate_;
  const int rampFrames_;
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  std::unordered_map<VoiceId, uint32_t> slotOf_;
  VoiceId nextId_ = 1;
  float masterGain_ = 1;  // as set
  // As heard: follows masterGain_ through the ramp once the mix has been rendered.
  float masterHeard_ = 1, masterStep_ = 0;
  int masterLeft_ = 0;
  bool rendered_ = false;
  uint64_t quietFrames_ = 0;
  bool AudibleLocked() const;
  void CountQuiet(int frames);
  bool gentle_ = false;
  // The gentle mix's state: the two buses of one block, the levels it follows and the effects' gain.
  static constexpr int kBlock = 1024;
  std::vector<float> musicBus_, effectsBus_;
  bool musicSounds_ = false;
  float musicLevel_ = 0, effectsLevel_ = 0, effectsGain_ = 1;
};

}  // namespace bt
