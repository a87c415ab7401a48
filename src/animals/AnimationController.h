#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/anim/Animator.h"
#include "platform/anim/ClipAnimation.h"
#include "platform/draw/DrawList.h"
#include "platform/draw/Material.h"
#include "platform/draw/SortingGroup.h"
#include "platform/draw/SpriteRenderer.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

// The animation state machine at the root of every animal character: one clip per state, back to idle when a
// clip ends, a second idle now and then, sleepy to asleep with a bubbling sleep mark, and a short awakening.
class AnimationController : public Behaviour {
  BT_COMPONENT(AnimationController)
 public:
  enum class State : int32_t {
    IDLE = 0,
    IDLE2 = 1,
    SAD = 2,
    HAPPY = 3,
    HI = 4,
    DANCE = 5,
    SLEEPY = 6,
    SLEEP = 7,
    AMOUNT = 8
  };

  static constexpr const char* kSleepMarkPath = "Animal/SleepMark";
  static constexpr const char* kZzzPosName = "ZzzPos";

  // The clip a state plays; values outside the enumeration play "idle".
  static std::string_view GetName(State _state);

  void Init(std::shared_ptr<Material> _mat = nullptr);
  void SetPlay(State _state, bool _isOnce);
  void SetStop(bool _reset);
  void SetSleep();
  void AwakeAnimal();
  void SetPause(bool b);
  bool GetIsPlay() const;
  void SetIsIdle2(bool b) { isIdle2 = b; }
  void SetSpeed(float _f) { aniSpeed = _f; }
  void SetLayerOther(int32_t _num);
  void SetMask(MaskInteraction _mi);
  void SetColor(Color _color);
  SceneObject* GetCenter() const { return trans_center.Get(); }
  int32_t Index() const { return index; }

  void Update() override;

  // Read-only views for the scenes and tests.
  State CurrentState() const { return state; }
  bool IsPlayOn() const { return isPlay; }
  float GetSpeed() const { return aniSpeed; }
  ClipAnimation* GetAnimation() const { return ani.Get(); }
  SortingGroup* GetSorting() const { return sorting.Get(); }
  SceneObject* GetSleepMark() const { return sleepMark.Get(); }
  Animator* GetSleepEffect() const { return sleepEffect.Get(); }
  SceneObject* GetZzzPos() const { return zzzPos.Get(); }
  const std::vector<Ref<SpriteRenderer>>& GetRenderers() const { return list_childSp; }

 private:
  void GetSpriteList();
  FrameTask RandomIdle2Play();
  FrameTask SleepBubble();
  AnimationState* StateOf(State s) const;
  // The clip state of every State, looked up by name once per change of the animation's states.
  const std::array<AnimationState*, 9>& States() const;
  void PlayAsDefault(State s);

  std::vector<Ref<SpriteRenderer>> list_childSp;
  Ref<SortingGroup> sorting;
  Ref<SceneObject> trans_center;
  Ref<ClipAnimation> ani;
  std::shared_ptr<Material> mat_main;
  State state = State::IDLE;

 public:
  Ref<SceneObject> zzzPos;
  Ref<Animator> sleepEffect;
  float aniSpeed = 1.0f;
  float pauseSpeed = 0.0f;
  bool pauseIdle2 = true;
  bool isPlay = true;
  bool isIdle2 = true;

 private:
  int32_t index = 0;
  // The sleep mark instance itself (its animator may be missing); stored so that a copied character keeps its own.
  Ref<SceneObject> sleepMark;
  mutable const ClipAnimation* statesOf_ = nullptr;
  mutable uint64_t statesVersion_ = 0;
  mutable std::array<AnimationState*, 9> states_{};
};

}  // namespace bt
