#pragma once
#include <vector>

#include "platform/anim/ValueTween.h"
#include "platform/draw/Graphic.h"
#include "platform/engine/Schema.h"

namespace bt {

// Fades the alpha of the Graphic on its object (a UI image or a sprite renderer), keeping red, green and
// blue; with `includeChildren`, of every Graphic on the object and its descendants, as for a whole panel.
class AlphaTween : public ValueTween<float> {
  BT_COMPONENT(AlphaTween)
 public:
  AlphaTween() { to = 1; }
  AlphaTween(const AlphaTween& o) : ValueTween<float>(o), includeChildren(o.includeChildren) {}

  bool includeChildren = false;

  // The alpha of the first Graphic, 1 when there is none.
  float Value();
  // Finds the Graphics again (after children were added or removed).
  void Rebind() { bound_ = false; }

 protected:
  void OnUpdate(float value, bool finished) override;

 private:
  void Bind();
  std::vector<Ref<Graphic>> graphics_;
  bool bound_ = false;
};

}  // namespace bt
