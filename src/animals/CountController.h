#pragma once
#include <cstdint>
#include <vector>

#include "effects/AllTweenPlay.h"
#include "platform/anim/ScaleTween.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Schema.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/ui/UiImage.h"

namespace bt {

// The night room's counter: a glowing number (up to three digits) or letter that pops in, sparkles and fades.
// Slots of `count`: 0 one digit; 1, 2 two digits; 3, 4, 5 three digits; 6 a letter.
class CountController : public Behaviour {
  BT_COMPONENT(CountController)
 public:
  std::vector<Ref<UiImage>> count;
  Ref<AllTweenPlay> allTween;
  Ref<ScaleTween> ts_obj;
  Ref<ParticleSystem> ptc;

  void Start() override;
  void SetCount(int32_t _n);
  void SetAlphabat(char _c);
  // Scales the counter's brightness (its glyphs, glow and sparkles) by `factor`, 0 to 1, so that it can
  // follow the room into the dark; 1 is its own look. The fades keep working on the alpha.
  void SetGlow(float factor);
  float Glow() const { return glow_; }

 private:
  FrameTask CountAni();
  void HideAll();
  // Shows a glyph in a slot; a slot whose sprite the atlases lack stays hidden rather than a blank box.
  void Show(size_t slot, const std::string& spriteName);

  float glow_ = 1;
  // Each image's own colour and the sparkles' start colour, taken on the first SetGlow.
  std::vector<std::pair<Ref<UiImage>, Color>> ownColors_;
  Color ownSparkle_{1, 1, 1, 1};
};

}  // namespace bt
