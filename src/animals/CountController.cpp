/*
 * SetCount and SetAlphabat follow the same path: hide every slot, fill the ones the new value
 * needs, then start CountAni, which runs the tweens and sparkles over three seconds. Show decides
 * only whether a glyph's object is active and leaves its alpha alone. SetGlow works beside this on
 * the colour channels, so dimming and fading can overlap.
 */
#include "animals/CountController.h"

#include <algorithm>
#include <string>

#include "core/SpriteManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Schema.h"

namespace bt {

BT_REGISTER_COMPONENT(CountController);

void CountController::Describe(Schema<CountController>& s) {
  s.Field("count", &CountController::count);
  s.Field("allTween", &CountController::allTween);
  s.Field("ts_obj", &CountController::ts_obj);
  s.Field("ptc", &CountController::ptc);
  s.Message("SetCount", &CountController::SetCount);
}

namespace {
std::string Digit(int d) { return "num_glow_0" + std::to_string(d); }
}  // namespace

void CountController::Start() {
  for (auto& image : count)
    if (UiImage* img = image.Get()) {
      Color c = img->GetColor();
      c.a = 0;
      img->SetColor(c);
      img->GameObject()->SetActive(false);
    }
}

void CountController::HideAll() {
  for (auto& image : count)
    if (UiImage* img = image.Get()) img->GameObject()->SetActive(false);
}

void CountController::Show(size_t slot, const std::string& spriteName) {
  if (slot >= count.size()) return;
  UiImage* img = count[slot].Get();
  if (!img) return;
  auto sprite = SpriteManager::Instance().GetSprite(spriteName);
  // Tested before the move below, which gives the sprite away.
  const bool found = sprite != nullptr;
  img->SetSprite(std::move(sprite));
  img->GameObject()->SetActive(found);
}

void CountController::SetCount(int32_t _n) {
  HideAll();
  // Negative numbers show nothing, like those of four digits; the game's count never goes below 0.
  if (_n >= 0 && _n <= 9) {
    Show(0, Digit(_n));
  } else if (_n >= 10 && _n <= 99) {
    // 42 puts 4 in slot 1 and 2 in slot 2.
    Show(1, Digit(_n / 10));
    Show(2, Digit(_n % 10));
  } else if (_n >= 100 && _n <= 999) {
    // 305 gives 3, then (305 % 100) / 10 = 0, then 5, so a zero in the middle is shown.
    Show(3, Digit(_n / 100));
    Show(4, Digit((_n % 100) / 10));
    Show(5, Digit(_n % 10));
  }
  StartTask("CountAni", CountAni());
}

void CountController::SetAlphabat(char _c) {
  HideAll();
  Show(6, std::string("alpha_") + _c + "_glow");
  StartTask("CountAni", CountAni());
}

void CountController::SetGlow(float factor) {
  factor = std::clamp(factor, 0.0f, 1.0f);
  // The colours are captured once and every later factor is applied to them, not to the current
  // look: 0.5 twice still gives half brightness, and 1 restores the original.
  if (ownColors_.empty()) {
    for (UiImage* img : GameObject()->GetComponentsInChildren<UiImage>(true))
      ownColors_.emplace_back(img, img->GetColor());
    if (ParticleSystem* p = ptc.Get()) ownSparkle_ = p->startColor;
  }
  glow_ = factor;
  for (auto& [image, own] : ownColors_)
    if (UiImage* img = image.Get()) {
      const Color c = img->GetColor();
      img->SetColor(Color(own.r * factor, own.g * factor, own.b * factor, c.a));
    }
  if (ParticleSystem* p = ptc.Get())
    p->startColor = Color(ownSparkle_.r * factor, ownSparkle_.g * factor, ownSparkle_.b * factor, ownSparkle_.a);
}

// A count pops in, sparkles, and fades out three seconds after it was shown.
FrameTask CountController::CountAni() {
  // One tween serves both the pop-in and the final growth, so its range has to be set again before
  // each run.
  if (ScaleTween* ts = ts_obj.Get()) {
    ts->SetRange(Vec3(0.7f), Vec3(1.0f));
    ts->ResetToBeginning();
    ts->PlayForward();
  }
  if (AllTweenPlay* group = allTween.Get()) group->PlayForward();
  co_await Seconds(1);
  // The references are looked up again after each wait, since their objects may have gone
  // meanwhile.
  if (ParticleSystem* p = ptc.Get()) p->Play();
  co_await Seconds(2);
  if (ScaleTween* ts = ts_obj.Get()) {
    ts->SetRange(Vec3(1.0f), Vec3(1.3f));
    ts->ResetToBeginning();
    ts->PlayForward();
  }
  if (AllTweenPlay* group = allTween.Get()) group->PlayReverse();
}

}  // namespace bt
