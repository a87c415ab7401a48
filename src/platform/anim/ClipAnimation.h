#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/anim/AnimationState.h"
#include "platform/anim/StringHash.h"
#include "platform/engine/Component.h"
#include "platform/engine/Schema.h"

namespace bt {

// Plays animation clips by name on its object and its descendants (the legacy clip player). Each clip has a
// state (speed, time, wrap mode). Play(name) stops every other clip; a clip that is already playing goes on
// from where it is, one that is not starts from its state's time (0 unless set, and 0 again after it stops).
// A Once clip stops by itself at its end and leaves its last frame showing; ClampForever stays playing at
// the end; Loop and PingPong never end. Time advances by the engine's frame time times the state's speed; a
// clip started before this frame's animation step is shown at its start time in that frame, so a one-second
// clip ends one second after the frame it was played in.
//
// Data: {"type": "ClipAnimation", "clips": ["Animal/Clips/idle", {"name": "wave", "length": 1, ...}],
//        "defaultClip": "idle", "playAutomatically": true}
// Clips are named by their "name" (or their file name); a later clip with a name already present replaces it.
class ClipAnimation : public Component {
  BT_COMPONENT(ClipAnimation)
 public:
  ClipAnimation() = default;
  ClipAnimation(const ClipAnimation& o);

  // Plays the default clip when the component is switched on and nothing plays.
  bool playAutomatically = true;

  TickPhase Phase() const override { return TickPhase::ClipAnimation; }
  void Tick(float dt) override;
  void OnEnable() override;

  // False (and nothing changes) when there is no such clip.
  bool Play();
  bool Play(std::string_view name);
  void Stop();
  void Stop(std::string_view name);
  bool IsPlaying() const;
  bool IsPlaying(std::string_view name) const;

  int GetClipCount() const { return static_cast<int>(states_.size()); }
  // Changes whenever a state is added or the clips are replaced, and differs between components: whoever
  // keeps state pointers looks them up again when it changes.
  uint64_t StatesVersion() const { return version_; }
  // Null when there is no such clip. The state lives as long as the component.
  AnimationState* GetState(std::string_view name);
  const AnimationState* GetState(std::string_view name) const;
  std::shared_ptr<AnimationClip> GetClip(std::string_view name) const;
  void AddClip(std::shared_ptr<AnimationClip> clip);
  void AddClip(std::shared_ptr<AnimationClip> clip, std::string name);

  // Makes `name` the clip that Play() plays; any name is kept, Play() fails while it names no clip.
  void SetDefaultClip(std::string name) { defaultClip_ = std::move(name); }

  // Applies every playing clip at its current time, now.
  void Sample();
  // Resolves the clips' target paths again (after the hierarchy changed).
  void Rebind();

  void SetClips(std::vector<std::shared_ptr<AnimationClip>> clips);

 private:
  void PlayDefaultClip() { Play(); }  // the "Play" message
  void SampleState(AnimationState& s);
  std::vector<std::unique_ptr<AnimationState>> states_;
  std::unordered_map<std::string, size_t, StringHash, std::equal_to<>> index_;
  std::string defaultClip_;
  RestPose rest_;
  uint64_t version_ = NextVersion();
  static uint64_t NextVersion();
};

}  // namespace bt
