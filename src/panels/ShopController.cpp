/*
 * Takes the player through two gated steps: OpenShop registers the messages that show or close the
 * panel, and GoStore registers the one that opens the store page. Showing the panel starts a task
 * that loops a staggered tween effect over its items until CloseShop stops it. The reference to
 * the gate is fetched again when it is empty, and without a gate neither step goes on.
 */
#include "panels/ShopController.h"

#include "ads/AdmobController.h"
#include "core/SoundController.h"
#include "panels/StoreLink.h"
#include "panels/Vaildation.h"
#include "platform/anim/AlphaTween.h"
#include "platform/anim/ScaleTween.h"
#include "platform/engine/Config.h"
#include "platform/engine/Engine.h"
#include "platform/engine/LinkOpener.h"
#include "platform/engine/Log.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiImage.h"

namespace bt {

BT_REGISTER_COMPONENT(ShopController);

namespace {

constexpr size_t kEffectItems = 6;

// Null for an index past the end, an empty entry or a missing component, so callers test a single
// pointer and a shorter list just animates fewer items.
template <class T>
T* On(const std::vector<Ref<SceneObject>>& items, size_t i) {
  if (i >= items.size() || !items[i]) return nullptr;
  return items[i]->GetComponent<T>();
}

// Item 0 scales, items 1 to 5 fade.
Tweener* EffectTween(const std::vector<Ref<SceneObject>>& items, size_t i) {
  if (i == 0) return On<ScaleTween>(items, 0);
  return On<AlphaTween>(items, i);
}

}  // namespace

void ShopController::Describe(Schema<ShopController>& s) {
  s.Field("obj_shop", &ShopController::obj_shop);
  s.Field("sfx_button", &ShopController::sfx_button);
  s.Field("obj_eff", &ShopController::obj_eff);
  s.Message("OpenShop", &ShopController::OpenShop);
  s.Message("OpenShopEvent", &ShopController::OpenShopEvent);
  s.Message("CloseShop", &ShopController::CloseShop);
  s.Message("GoStore", &ShopController::GoStore);
  s.Message("OpenStore", &ShopController::OpenStore);
}

void ShopController::Start() { vaildation = Vaildation::Instance(); }

Vaildation* ShopController::Gate() {
  // Asked for before this panel's first frame, or after the gate went with its scene: look again.
  if (!vaildation) vaildation = Vaildation::Instance();
  return vaildation.Get();
}

void ShopController::Click() {
  if (SoundController* sound = SoundController::Instance()) sound->PlayOneShot(sfx_button, true, 0, 1);
}

void ShopController::OpenShop() {
  Vaildation* gate = Gate();
  if (!gate) return;
  gate->AnserEvent(GameObject(), "OpenShopEvent");
  gate->FailEvent(GameObject(), "CloseShop");
  gate->OpenValidation();
}

void ShopController::OpenShopEvent() {
  if (obj_shop) obj_shop->SetActive(true);
  StartTask("EffectAni", EffectAni());
}

// Also the gate's failure message, so it can run when the panel was never shown.
void ShopController::CloseShop() {
  Click();
  // Stopped before the tweens are reset, or the loop could start them again afterwards.
  StopTask("EffectAni");
  for (size_t i = 0; i < kEffectItems; ++i)
    if (Tweener* tween = EffectTween(obj_eff, i)) tween->ResetToBeginning();
  for (size_t i = 0; i < kEffectItems; ++i)
    if (Tweener* tween = EffectTween(obj_eff, i)) tween->SetEnabled(false);
  if (obj_shop) obj_shop->SetActive(false);
  if (SceneObject* admob = Engine::Get().FindWithTag("admob"))
    if (auto* ads = admob->GetComponent<AdmobController>()) ads->OpenFull();
}

bool ShopController::IsOpen() const { return obj_shop && obj_shop->ActiveSelf(); }

void ShopController::GoStore() {
  Click();
  Vaildation* gate = Gate();
  if (!gate) return;
  // No failure message goes with this one: the gate dropped OpenShop's registrations after the
  // right answer, so cancelling here leaves the shop open.
  gate->AnserEvent(GameObject(), "OpenStore");
  gate->OpenValidation();
}

void ShopController::OpenStore() {
  // The store page leaves the game: only a right answer at the gate may lead there.
  if (!vaildation || !vaildation->IsSendingSuccess()) {
    Log::Write("shop: store page not opened: not asked for by the parental gate");
    return;
  }
  std::string reason;
  const std::string link = StoreLink::ForPackage(Config::Instance().GetString("game.packageId"), &reason);
  if (link.empty()) {
    Log::Write("shop: store page not opened: " + reason);
    return;
  }
  LinkOpener::Instance().Open(link);
}

FrameTask ShopController::EffectAni() {
  if (ScaleTween* pop = On<ScaleTween>(obj_eff, 0)) pop->GameObject()->SetLocalScale(Vec3(1));
  // Item 1 gives the colour for all the fading items: the others take over its red, green and blue
  // at alpha 0. Without an image on item 1 none of them is changed.
  if (UiImage* first = On<UiImage>(obj_eff, 1)) {
    Color clear = first->GetColor();
    clear.a = 0;
    for (size_t i = 1; i < kEffectItems; ++i)
      if (UiImage* image = On<UiImage>(obj_eff, i)) image->SetColor(clear);
  }
  co_await Seconds(2);
  // One round takes about 2.6 seconds: six starts 0.1 seconds apart, then a hold of 2 seconds
  // before everything jumps back to its beginning.
  for (;;) {
    for (size_t i = 0; i < kEffectItems; ++i) {
      if (Tweener* tween = EffectTween(obj_eff, i)) tween->PlayForward();
      co_await Seconds(0.1);
    }
    if (Tweener* last = EffectTween(obj_eff, kEffectItems - 1)) last->PlayForward();
    co_await Seconds(2);
    for (size_t i = 0; i < kEffectItems; ++i)
      if (Tweener* tween = EffectTween(obj_eff, i)) tween->ResetToBeginning();
  }
}

}  // namespace bt
