#pragma once
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"

namespace bt {

class Vaildation;

// The shop panel on the object tagged "Shop": reached only through the parental gate, it loops an
// attention effect and leads (through the gate again) to the game's store page. Closing it, or cancelling
// the gate on the way to it, asks the ad controller for an interstitial.
class ShopController : public Behaviour {
  BT_COMPONENT(ShopController)
 public:
  using Clip = std::shared_ptr<const AudioClip>;

  Ref<SceneObject> obj_shop;
  Clip sfx_button;
  std::vector<Ref<SceneObject>> obj_eff;
  Ref<Vaildation> vaildation;

  void OpenShop();
  void OpenShopEvent();
  void CloseShop();
  bool IsOpen() const;
  void GoStore();
  void OpenStore();

  void Start() override;

 private:
  Vaildation* Gate();
  void Click();
  FrameTask EffectAni();
};

}  // namespace bt
