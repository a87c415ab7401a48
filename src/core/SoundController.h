#pragma once
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// The game's only audio service, on the object "SoundController" that survives scene loads. Each play copies
// the clip-less child "AS"; music sources are the copies renamed "BGM".
class SoundController : public Behaviour {
  BT_COMPONENT(SoundController)
 public:
  using Clip = std::shared_ptr<const AudioClip>;

  // Finds the controller or creates it with its template; null only without an engine.
  static SoundController* Instance();

  Ref<SceneObject> asObject;
  float masterVolum = 1.0f;

  void PlayOneShot(const Clip& clip, bool isOverlap = true, float t = 0, float _v = 1);
  // An overlapping one-shot started within kStackSeconds of others plays kStackGain quieter for each of them.
  static constexpr float kStackSeconds = 0.5f;
  static constexpr float kStackGain = 0.7f;
  void PlayLoop(const Clip& clip, float t = 0);
  void PlayBGM(const Clip& clip);
  void StopBGM();
  void SetBGMVolum(float _f);
  void SetSFXVolum(float _f);
  void StopSFX(const Clip& clip, float t = 0);
  void VolumController(const Clip& clip, float f);
  void MasterVolumController(float f);
  void SpeedController(const Clip& clip, float f);
  void AllStop();
  void AllPlay();
  void BGMOnOff(bool _isOn);
  void SFXOnOff(bool _isOn);
  bool IsPlay(const Clip& _clip) const;

  // Every audio source on the controller and its active descendants, in hierarchy order.
  std::vector<AudioSource*> Sources() const;

 private:
  static Ref<SoundController> _instance;

  AudioSource* MakeSource();
  AudioSource* FirstWithClip(const Clip& clip) const;
  static bool IsMusic(const AudioSource* source);

  FrameTask DestroyAudioSource(Ref<AudioSource> _as, float t = 0);
  FrameTask DestroyAudioSourceIsTime(Ref<SceneObject> obj, float t);
  FrameTask FadeOutAudioSources(Ref<AudioSource> _as, float _t);
};

}  // namespace bt
