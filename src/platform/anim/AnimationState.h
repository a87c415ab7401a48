#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/anim/AnimationClip.h"
#include "platform/anim/ClipBinding.h"

namespace bt {

// The playing state of one clip on a ClipAnimation: speed, time and wrap mode belong to the state, so one
// shared clip plays at its own pace on every character.
class AnimationState {
 public:
  AnimationState(std::string name, std::shared_ptr<AnimationClip> clip)
      : name_(std::move(name)), clip_(std::move(clip)) {}
  AnimationState(const AnimationState& o)
      : speed(o.speed), time(o.time), wrapMode(o.wrapMode), name_(o.name_), clip_(o.clip_), playing_(o.playing_) {}

  float speed = 1;
  // Seconds into the clip. Looping states keep it within one cycle.
  float time = 0;
  // Default: the clip's own wrap mode (which may change while playing).
  WrapMode wrapMode = WrapMode::Default;

  const std::string& Name() const { return name_; }
  const std::shared_ptr<AnimationClip>& Clip() const { return clip_; }
  float Length() const { return clip_->length; }
  float NormalizedTime() const { return clip_->length > 0 ? time / clip_->length : 0.0f; }
  WrapMode EffectiveWrapMode() const { return wrapMode == WrapMode::Default ? clip_->wrapMode : wrapMode; }
  bool IsPlaying() const { return playing_; }

 private:
  friend class ClipAnimation;
  std::string name_;
  std::shared_ptr<AnimationClip> clip_;
  bool playing_ = false;
  uint64_t startFrame_ = 0;  // a state started this frame is shown at its start time first
  ClipBinding binding_;
};

}  // namespace bt
