#pragma once
#include <memory>
#include <vector>

#include "platform/anim/ScaleTween.h"
#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

class AllTweenPlay;
class Vaildation;

// The cross-promotion panel: the maker's homepage and other titles as buttons. Every button asks the parental
// gate first; the gate's success message (the row's name) opens the row's link from the configuration. From
// the template "UI/Canvas_vorlekAds_android", one per scene.
class VorlekAdsController : public Behaviour {
  BT_COMPONENT(VorlekAdsController)
 public:
  using Clip = std::shared_ptr<const AudioClip>;

  // The rows in their fixed order; the index is also the row's entry in "promo.titles".
  static constexpr int kRows = 16;
  static const char* const kRowNames[kRows];

  // The live panel, made from its template on first use in a scene; null when the template cannot be had.
  static VorlekAdsController* Instance();
  // Whether this scene's panel exists and is open; never creates it.
  static bool IsOpen() { return instance && instance->IsVorlekAds(); }

  Ref<Vaildation> vaildation;
  Ref<AllTweenPlay> tweens;
  Ref<SceneObject> obj_vorlekAds;
  std::vector<Ref<ScaleTween>> ts_btn;
  std::vector<Ref<ScaleTween>> ts_icon;
  Ref<ScaleTween> ts_text;
  Ref<SceneObject> btn_close;
  Clip sfx_button;
  bool isOpening = false;

  void OpenVorlekAds();
  void CloseVorlekAds();
  bool IsVorlekAds() const;

  // Button handlers (open the gate) and the gate's success messages (run the row's action).
  void OpenVorlek() { OpenRow(0); }
  void Vorlek() { RunRow(0); }
  void OpenSpotka() { OpenRow(1); }
  void Spotka() { RunRow(1); }
  void OpenDormelo() { OpenRow(2); }
  void Dormelo() { RunRow(2); }
  void OpenTintaro() { OpenRow(3); }
  void Tintaro() { RunRow(3); }
  void OpenPibzo() { OpenRow(4); }
  void Pibzo() { RunRow(4); }
  void OpenFloobin() { OpenRow(5); }
  void Floobin() { RunRow(5); }
  void OpenNumari() { OpenRow(6); }
  void Numari() { RunRow(6); }
  void OpenDriftel() { OpenRow(7); }
  void Driftel() { RunRow(7); }
  void OpenGridox() { OpenRow(8); }
  void Gridox() { RunRow(8); }
  void OpenVaunto() { OpenRow(9); }
  void Vaunto() { RunRow(9); }
  void OpenKalcu() { OpenRow(10); }
  void Kalcu() { RunRow(10); }
  void OpenLumbrel() { OpenRow(11); }
  void Lumbrel() { RunRow(11); }
  void OpenHueberg() { OpenRow(12); }
  void Hueberg() { RunRow(12); }
  void OpenTessil() { OpenRow(13); }
  void Tessil() { RunRow(13); }
  void OpenZibble() { OpenRow(14); }
  void Zibble() { RunRow(14); }
  void OpenBrakko() { OpenRow(15); }
  void Brakko() { RunRow(15); }

  void Start() override;
  void Update() override;

 private:
  static Ref<VorlekAdsController> instance;

  Vaildation* Gate();
  void Click();
  void OpenRow(int row);
  void RunRow(int row);
  FrameTask StartAni();
  FrameTask RandomTween();
  FrameTask CloseAni();
};

}  // namespace bt
