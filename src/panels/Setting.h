#pragma once
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/ui/UiRect.h"

namespace bt {

// The lobby's settings panel: sleep song, music and sound-effect switches, numbers or letters. Only the two
// switches change a setting; the other song buttons, the letters button and closing lead to the shop
// (behind the parental gate). From the template "UI/Canvas_Setting", one per scene.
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

  void OpenSetting();
  void CloseSetting();
  bool IsSetting() const;
  void ToggleBGM(int _idx);
  void OnOffBGM();
  void OnOffSFX();
  void CountAlphabat(bool _isCount);

  void Start() override;
  void Update() override;

 private:
  static Ref<Setting> instance;

  void Click();
  void OpenShop();
  void SetButtonAlpha();
  void ScaleTo(const Ref<SceneObject>& button, Vec2 to);
  FrameTask ButtonScaleChange(Ref<UiRect> _btn, Vec2 _to);
};

}  // namespace bt
