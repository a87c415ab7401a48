#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/AnimatorController.h"
#include "platform/anim/ClipBinding.h"
#include "platform/engine/Component.h"
#include "platform/engine/Schema.h"

namespace bt {

struct AnimatorClipInfo {
  std::shared_ptr<AnimationClip> clip;
  float weight = 1;
  const std::string& Name() const { return clip->name; }
};

// A state-machine animator with one layer. Switching it on starts it in its controller's default state with
// every trigger clear. A trigger stays set until a transition uses it. Each frame the current state's time
// advances, the first transition whose trigger is set and whose exit time is reached fires (any-state
// transitions first), and the state's clip is applied; a state that does not loop holds its last frame.
//
// Data: {"type": "Animator", "controller": "Animal/SleepMark" (a .controller.json) or {controller},
//        "speed": 1}
class Animator : public Component {
  BT_COMPONENT(Animator)
 public:
  Animator() = default;
  Animator(const Animator& o);

  std::shared_ptr<AnimatorController> controller;
  float speed = 1;

  TickPhase Phase() const override { return TickPhase::Animator; }
  void Tick(float dt) override;
  void OnEnable() override;

  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  bool IsTriggerSet(std::string_view name) const;
  // Starts the state at once from `normalizedTime` (its clip's start by default); unknown names do nothing.
  void Play(std::string_view stateName, float normalizedTime = 0);
  bool HasState(std::string_view stateName) const;
  // Empty before the animator has started or without a controller.
  const std::string& CurrentStateName() const;
  bool IsInState(std::string_view stateName) const;
  // Counts whole loops: 2.5 is half-way through the third run of a looping clip.
  float CurrentNormalizedTime() const;
  // The clips layer 0 plays now (one, with weight 1; none when the state has no clip). Other layers: none.
  const std::vector<AnimatorClipInfo>& GetCurrentAnimatorClipInfo(int layer);

  void SetController(std::shared_ptr<AnimatorController> c);

 private:
  void Enter(int state, float normalizedTime);
  void SampleCurrent();
  float Length() const;
  const AnimatorStateDef* CurrentDef() const;
  int current_ = -1;
  float time_ = 0;  // seconds into the current run of the clip
  int loops_ = 0;   // whole runs completed (looping states)
  uint64_t enteredFrame_ = 0;
  std::vector<uint8_t> triggers_;
  std::vector<ClipBinding> bindings_;  // one per state, made on first use
  std::vector<AnimatorClipInfo> clipInfo_;
  RestPose rest_;
};

}  // namespace bt
