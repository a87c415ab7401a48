#pragma once
#include "platform/draw/DrawLayout.h"
#include "platform/engine/Component.h"
#include "platform/engine/Schema.h"

namespace bt {

// Clips the UI beneath its object to the shape of the object's image (where it is not transparent).
// Images below draw only inside it; an image whose material compares "not equal" draws only outside.
// Touches beneath it count only inside its rectangle. Without an image on its object it clips nothing.
class UiMask : public Component, public DrawLayout {
  BT_COMPONENT(UiMask)
 public:
  bool showMaskGraphic = true;
  Role LayoutRole() const override { return Role::Mask; }
  bool ShowsMaskGraphic() const override { return showMaskGraphic; }
};

}  // namespace bt
