#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "animals/AnimationController.h"
#include "animals/AnimationListController.h"
#include "panels/Setting.h"
#include "panels/VorlekAdsController.h"
#include "platform/anim/AlphaTween.h"
#include "platform/anim/RotationTween.h"
#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/ui/UiRect.h"

namespace bt {

// The lobby ("Main"): a five-slot wheel of animals turned by sideways drags; a tap on the play button puts
// the front animal to bed in "Play". Also opens the settings and cross-promotion panels.
class LobbyController : public Behaviour {
  BT_COMPONENT(LobbyController)
 public:
  // A swipe turns the wheel when it goes sideways strictly more than this share of the screen's width: the
  // same swipe on every screen and density (300 pixels of a 1920-wide screen).
  static constexpr float kDragShare = 300.0f / 1920.0f;
  static constexpr float kTapSeconds = 0.3f;
  static constexpr float kTapSlop = 10.0f;  // pixels sideways, strictly less
  static constexpr float kStepDegrees = 72.0f;
  // Animal identities in wheel order.
  static constexpr std::array<int32_t, 20> kAnimalIndexList = {3, 8,  0,  15, 17, 4,  6, 10, 16, 9,
                                                               5, 12, 13, 19, 18, 11, 7, 14, 2,  1};

  Ref<AlphaTween> black;
  std::vector<Ref<SceneObject>> animal_pos;
  Ref<SceneObject> bird_pos;
  Ref<AnimationListController> ani_core;
  Ref<UiRect> btn_play;
  Ref<AlphaTween> glow;
  Ref<AlphaTween> spotlight;
  Ref<ParticleSystem> ptc_select;
  Ref<RotationTween> wheel;
  std::shared_ptr<const AudioClip> sfx_click;
  std::shared_ptr<const AudioClip> sfx_drag;
  std::shared_ptr<const AudioClip> sfx_char;

  LobbyController();
  LobbyController(const LobbyController& o);

  void Awake() override;
  void Start() override;
  void Update() override;

  void Play();
  void OpenVorlekAds();
  void OpenSetting();
  void RollFinish();

  bool IsRoll() const { return isRoll; }
  bool IsLeaving() const { return isLeaving_; }
  AnimationController* WheelAnimal(int32_t i) const {
    return i >= 0 && i < static_cast<int32_t>(animals.size()) ? animals[static_cast<size_t>(i)].Get() : nullptr;
  }

 private:
  void RollWheel(bool _isRight);
  bool PanelOpen() const;
  int32_t WheelSize() const;
  FrameTask StartEvent();
  FrameTask PlayEvent();

  Ref<VorlekAdsController> vorlekAds;
  Ref<Setting> setting;
  std::array<int32_t, 20> animalIndexList = kAnimalIndexList;
  std::vector<Ref<AnimationController>> animals;
  bool isRoll = false;
  Vec3 sPos{};
  std::shared_ptr<const AudioClip> bgm;
  float btnTimer = 0;
  // A release only counts for a press the wheel saw: a press made while a panel was open or the wheel was
  // locked would otherwise be measured from an old position.
  bool isPressed_ = false;
  // The animal has been chosen: nothing more may turn the wheel or choose again on the way out.
  bool isLeaving_ = false;
};

}  // namespace bt
