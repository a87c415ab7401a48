#pragma once
#include <vector>

#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// A tween sequence: plays the tweens of each listed object in turn, waiting after each one in game time;
// forward through the list, or backward in reverse.
class TweensAnimation : public Behaviour {
  BT_COMPONENT(TweensAnimation)
 public:
  float totalTime = 0;

  void PlayForwordTween();
  void PlayReverseTween();
  // The sum of the waits; the tweens' own durations are not counted.
  float GetDuration();

 private:
  FrameTask PlayForwordEvent();
  FrameTask PlayReverseEvent();
  // The first position, rotation, scale and alpha tween on the object itself, in that order.
  static void PlayTweensOf(SceneObject* obj, bool forward);
  float WaitAt(int w) const;
  void GetDurationMessage() { GetDuration(); }

  std::vector<Ref<SceneObject>> list_tweenObjs;
  std::vector<float> list_waitTime;
};

}  // namespace bt
