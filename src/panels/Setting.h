#pragma once
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiRect.h"

namespace bt {

// The lobby's settings panel: sleep song, music and sound-effect switches, numbers or letters. Only the two
// switches change a setting; the other song buttons, the letters button and closing lead to the shop
// (behind the parental gate). The grown-up's rows, the sleep timer and the volume cap, change their setting
// only after a right answer at the gate. From the template "UI/Canvas_Setting", one per scene.
class Setting : public Behaviour {
  BT_COMPONENT(Setting)
 public:
  using Clip = std::shared_ptr<const AudioClip>;

  // The live panel, made from its template on first use in a scene; null when the template cannot be had.
  static Setting* Instance();
  // Whether this scene's panel exists and is open; never creates it.
  static bool IsOpen() { return instance && instance->IsSetting(); }

  Ref<SceneObject> obj_setting;
  std::vector<Ref<SceneObject>> list_scale;
  std::vector<Ref<SceneObject>> toggle_bgm;
  std::vector<Ref<SceneObject>> toggle_icon;
  Ref<SceneObject> toggle_sfx;
  Ref<SceneObject> sfx_icon;
  Ref<SceneObject> toggle_mute;
  Ref<SceneObject> mute_icon;
  std::vector<Ref<SceneObject>> toggle_na;
  std::vector<Ref<SceneObject>> toggle_icon_na;
  Clip sfx_click;
  // One button per choice of kTimerChoices / kVolumeChoices, and their icons.
  std::vector<Ref<SceneObject>> toggle_timer;
  std::vector<Ref<SceneObject>> timer_icon;
  std::vector<Ref<SceneObject>> toggle_volume;
  std::vector<Ref<SceneObject>> volume_icon;

  static constexpr int kTimerChoices[5] = {0, 10, 20, 30, 45};     // minutes; 0 is off
  static constexpr int kVolumeChoices[5] = {25, 50, 70, 85, 100};  // percent

  void OpenSetting();
  void CloseSetting();
  bool IsSetting() const;
  void ToggleBGM(int _idx);
  void OnOffBGM();
  void OnOffSFX();
  void CountAlphabat(bool _isCount);
  // A timer or volume button: asks the gate, and on a right answer stores the choice.
  void SleepTimer(int _idx);
  void MasterVolume(int _idx);
  // The gate's success message.
  void ApplyChoice();

  void Start() override;
  void Update() override;

 private:
  static Ref<Setting> instance;

  void Click();
  void OpenShop();
  void SetButtonAlpha();
  void ScaleTo(const Ref<SceneObject>& button, Vec2 to);
  FrameTask ButtonScaleChange(Ref<UiRect> _btn, Vec2 _to);
  void AskGate(int timer, int volume);
  void SetChoiceLook(bool animate);

  // The choice waiting for the gate; -1 for none.
  int pendingTimer_ = -1;
  int pendingVolume_ = -1;
};

}  // namespace bt
