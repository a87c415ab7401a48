#pragma once
#include "platform/engine/Behaviour.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Schema.h"
#include "platform/ui/UiRect.h"

namespace bt {

// Rescales and moves a UI rectangle on pad screens and on the two tall screen classes, once, on its first
// frame. A zero vector leaves that property as the scene has it.
class ScreenRatioResize : public Behaviour {
  BT_COMPONENT(ScreenRatioResize)
 public:
  Vec3 changeScaleInNoteScreen{0, 0, 0};
  Vec3 changeScaleInPadScreen{0, 0, 0};
  Vec3 changePosInNoteScreen{0, 0, 0};
  Vec3 changePosInPadScreen{0, 0, 0};

  void Start() override;

 private:
  Ref<UiRect> rt;
};

}  // namespace bt
